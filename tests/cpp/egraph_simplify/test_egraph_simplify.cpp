// The e-graph simplifier end to end: what the rules reach, the fallbacks,
// the node limit, names that cannot inject commands, DAG inputs, and every
// result checked for value at random points against the input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/egraph_simplify/egraph_simplify.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class EgraphSimplifyTest : public test::ExprFixture {
 protected:
  ExprId sin(ExprId a) { return pool.func("sin", {a}); }
  ExprId cos(ExprId a) { return pool.func("cos", {a}); }
  ExprId exp(ExprId a) { return pool.func("exp", {a}); }
  ExprId log(ExprId a) { return pool.func("log", {a}); }
};

TEST_F(EgraphSimplifyTest, WhatTheRulesReach) {
  // The rules see operands in the pool's order (no commutativity): w comes
  // after -1, so -1·(-1·w) is written with -1 first, as the rewrite reads it.
  const ExprId minus = n(-1);
  const ExprId w = pool.symbol("w", Domain::Real);
  const struct {
    ExprId in, want;
  } cases[] = {
      {pool.add({x, n(0)}), x},
      {pool.mul({x, n(1)}), x},
      {pool.mul({pool.add({x, y}), n(0)}), n(0)},
      {pool.pow(pool.add({x, y}), n(1)), pool.add({x, y})},
      {pool.pow(x, n(0)), n(1)},
      {pool.add({x, neg(x)}), n(0)},
      {pool.mul({x, pool.pow(x, n(-1))}), n(1)},
      {pool.add({pool.mul({sin(x), sin(x)}), pool.mul({cos(x), cos(x)})}), n(1)},
      {pool.add({pool.pow(cos(y), n(2)), pool.pow(sin(y), n(2))}), n(1)},
      {exp(log(z)), z},
      {log(exp(pool.add({x, y}))), pool.add({x, y})},
      {pool.mul({minus, pool.mul({minus, w})}), w},
      {pool.add({n(2), n(3)}), n(5)},
      {pool.mul({n(6), n(7)}), n(42)},
      {pool.pow(n(3), n(4)), n(81)},
      {pool.add({pool.mul({n(2), x}), pool.mul({n(3), x})}), pool.mul({n(5), x})},  // the post-pass
  };
  for (const auto& c : cases) {
    DerivedResult r = simplify_egraph(c.in, pool);
    EXPECT_EQ(r.value, c.want) << c.in;
    ASSERT_EQ(rule_names(r), std::vector<std::string>{"egraph_simplify"});
    EXPECT_EQ(r.log.steps()[0].before, c.in);
    EXPECT_EQ(r.log.steps()[0].after, c.want);
    EXPECT_TRUE(r.log.steps()[0].side_conditions.empty());
  }
  DerivedResult same = simplify_egraph(pool.add({x, y}), pool);
  EXPECT_EQ(same.value, pool.add({x, y}));
  EXPECT_TRUE(same.log.empty());
}

TEST_F(EgraphSimplifyTest, ConfigurationSelectsTheRuleGroups) {
  const ExprId pyth = pool.add({pool.pow(sin(x), n(2)), pool.pow(cos(x), n(2))});
  const ExprId el = exp(log(y));
  EgraphConfig c;
  for (bool disjoint : {true, false}) {
    c.disjoint_schedule = disjoint;
    c.include_trig_rules = false;
    EXPECT_EQ(egraph_simplify(pyth, pool, c).value, pyth);
    EXPECT_EQ(egraph_simplify(el, pool, c).value, y);
    c.include_trig_rules = true;
    c.include_log_exp_rules = false;
    EXPECT_EQ(egraph_simplify(pyth, pool, c).value, n(1));
    EXPECT_EQ(egraph_simplify(el, pool, c).value, el);
    c.include_log_exp_rules = true;
  }
  // An iteration limit of 0 stops every run before it starts.
  c = EgraphConfig{};
  c.iter_limit = 0;
  EXPECT_EQ(egraph_simplify(pool.add({x, n(0)}), pool, c).value, pool.add({x, n(0)}));
  // The cost function is accepted and has no effect.
  const ExprId e = pool.add({pool.mul({x, n(1)}), pool.pow(y, n(1))});
  EXPECT_EQ(simplify_egraph_with(e, pool, EgraphConfig{}, pow_penalty_cost).value, simplify_egraph(e, pool).value);
}

TEST_F(EgraphSimplifyTest, NonCommutativeInputGetsTheRuleSimplifier) {
  const ExprId a = pool.symbol("A", Domain::Complex, false);
  const ExprId b = pool.symbol("B", Domain::Complex, false);
  const ExprId e = pool.add({pool.mul({a, b}), n(0), pool.mul({n(2), n(3)})});
  EgraphConfig c;
  c.node_limit = 0;
  DerivedResult want = simplify(e, pool);
  DerivedResult got = egraph_simplify(e, pool, c);
  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.log.plain(), want.log.plain());
  EXPECT_FALSE(got.log.empty());
}

TEST_F(EgraphSimplifyTest, NodeLimitCountsDistinctNodes) {
  const ExprId s = pool.add({x, n(0)});
  const ExprId e = pool.mul({s, s, n(1)});  // x, 0, s, 1, e: five distinct nodes, s shared
  std::unordered_set<ExprId> seen;
  count_distinct_nodes(e, pool, seen);
  EXPECT_EQ(seen.size(), 5u);
  EgraphConfig c;
  c.node_limit = 4;
  DerivedResult r = egraph_simplify(e, pool, c);
  EXPECT_EQ(r.value, e);
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"egraph_node_limit_exceeded"});
  EXPECT_EQ(r.log.steps()[0].before, e);
  EXPECT_EQ(r.log.steps()[0].after, e);
  c.node_limit = 5;
  EXPECT_EQ(egraph_simplify(e, pool, c).value, pool.mul({x, x}));
  c.node_limit = 0;
  EXPECT_EQ(rule_names(egraph_simplify(x, pool, c)), std::vector<std::string>{"egraph_node_limit_exceeded"});
}

TEST_F(EgraphSimplifyTest, SymbolNamesCannotReachTheProgram) {
  // A name with a double quote used to end the string early; it now travels
  // as a generated name, so the engine runs and the rules apply.
  const ExprId q = pool.symbol("q\") (Num 1", Domain::Positive);
  DerivedResult r = simplify_egraph(pool.add({pool.mul({n(2), q}), pool.mul({n(3), q}), n(0)}), pool);
  EXPECT_EQ(r.value, pool.mul({n(5), q}));
  // x real and x positive share a name but are different symbols: no cancellation.
  const ExprId xpos = pool.symbol("x", Domain::Positive);
  const ExprId e = pool.add({x, neg(xpos)});
  EXPECT_EQ(simplify_egraph(e, pool).value, e);
  EXPECT_EQ(simplify_egraph(pool.add({xpos, neg(xpos)}), pool).value, n(0));
}

TEST_F(EgraphSimplifyTest, OpaqueNodesKeepTheirOwnNodes) {
  const ExprId half = pool.rational(BigInt(1), BigInt(2));
  const ExprId t = pool.func("tan", {pool.add({x, n(0)})});
  const ExprId pw = pool.piecewise({{pool.lt(x, n(0)), y}}, z);
  const ExprId e = pool.add({pool.mul({half, n(1)}), t, pool.mul({pw, n(1)}), n(0)});
  EXPECT_EQ(simplify_egraph(e, pool).value, pool.add({half, t, pw}));
}

TEST_F(EgraphSimplifyTest, CheckedConstantFoldingNeverWraps) {
  // 2^62 + 2^62 and 2^32 * 2^32 overflow i64: the checked primitives do not fold them.
  const ExprId p62 = n(int64_t{1} << 62), p32 = n(int64_t{1} << 32);
  for (ExprId e : {pool.add({p62, pool.add({p62, x})}), pool.mul({p32, pool.mul({p32, x})})}) {
    DerivedResult r = simplify_egraph(e, pool);
    std::map<ExprId, BigRat> point{{x, BigRat(BigInt(3), BigInt(1))}};
    EXPECT_EQ(testing::exact_eval(pool, r.value, point), testing::exact_eval(pool, e, point));
  }
}

TEST_F(EgraphSimplifyTest, ExponentialTreeSizeDagStaysCheap) {
  // 2^40 tree leaves in 80 distinct nodes: the program shares them with lets,
  // and an extraction that would write the tree falls back to the input.
  ExprId e = pool.add({x, n(0)});
  for (int k = 0; k < 40; ++k) e = pool.add({pool.mul({e, e}), y});
  DerivedResult r = simplify_egraph(e, pool);
  EXPECT_EQ(r.value, e);
  EXPECT_TRUE(r.log.empty());
  // The fallback still runs the post-pass: the like terms beside it are collected.
  const ExprId with_like_terms = pool.add({e, pool.mul({n(2), z}), pool.mul({n(3), z})});
  r = simplify_egraph(with_like_terms, pool);
  EXPECT_EQ(r.value, pool.add({e, pool.mul({n(5), z})}));
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"egraph_simplify"});
  EXPECT_EQ(r.log.steps()[0].before, with_like_terms);
}

// 0·0^-1 lets x·x^-1 = 1 and x·0 = 0 prove 0 = 1; the rest of the input,
// which has a value (u^0 = 1 whatever u), must not collapse with it.
TEST_F(EgraphSimplifyTest, ARuleContradictionFallsBackToTheInput) {
  const ExprId undefined = pool.mul({n(0), pool.pow(n(0), n(-1))});
  const ExprId one = pool.pow(undefined, n(0));
  for (ExprId e : {pool.add({x, one}), pool.add({sin(x), n(2), one}), pool.mul({n(3), y, one})}) {
    const DerivedResult r = simplify_egraph(e, pool);
    EvalBindings at{{x, 0.7}, {y, 0.3}};
    ASSERT_TRUE(eval_expr(e, at, pool));
    auto after = eval_expr(r.value, at, pool);
    ASSERT_TRUE(after) << to_plain(pool, r.value);
    EXPECT_NEAR(*after, *eval_expr(e, at, pool), 1e-12) << to_plain(pool, e) << " -> " << to_plain(pool, r.value);
  }
}

// A random expression over the datatype and beyond: calls, opaque nodes and
// the shapes the rewrites look for, nested to `depth`.
ExprId random_term(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& symbols, int depth) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto sub = [&] { return random_term(pool, rng, symbols, depth - 1); };
  const ExprId one = pool.integer_i64(1), zero = pool.integer_i64(0), minus = pool.integer_i64(-1);
  switch (depth <= 0 ? uniform(0, 2) : uniform(0, 9)) {
    case 0: return symbols[static_cast<size_t>(uniform(0, static_cast<int>(symbols.size()) - 1))];
    case 1: return pool.integer_i64(uniform(-3, 3));
    case 2: return pool.rational(BigInt(uniform(1, 5)), BigInt(2));
    case 3:
    case 4: {
      std::vector<ExprId> terms;
      for (int i = uniform(1, 3); i > 0; --i) terms.push_back(sub());
      return pool.add(terms);
    }
    case 5: {
      std::vector<ExprId> factors;
      for (int i = uniform(1, 3); i > 0; --i) factors.push_back(sub());
      return pool.mul(factors);
    }
    case 6: return pool.pow(sub(), pool.integer_i64(uniform(-1, 3)));
    case 7: {
      static const char* const kNames[] = {"sin", "cos", "exp", "log", "sqrt", "tan"};
      return pool.func(kNames[uniform(0, 5)], {sub()});
    }
    default: {
      const ExprId a = sub();
      const ExprId two = pool.integer_i64(2);
      switch (uniform(0, 7)) {
        case 0: return pool.add({a, zero});
        case 1: return pool.mul({a, one});
        case 2: return pool.add({a, pool.mul({minus, a}), sub()});
        case 3: return pool.add({pool.pow(pool.func("sin", {a}), two), pool.pow(pool.func("cos", {a}), two)});
        case 4: return pool.func("exp", {pool.func("log", {a})});
        case 5: return pool.mul({minus, pool.mul({minus, a})});
        case 6: return pool.mul({a, pool.pow(a, minus)});
        default: return pool.pow(a, one);
      }
    }
  }
}

TEST_F(EgraphSimplifyTest, RandomResultsEqualTheInputInValue) {
  const uint64_t seed = 20261214;
  std::mt19937_64 rng(seed);
  const std::vector<ExprId> symbols{x, y, z};
  std::uniform_real_distribution<double> coordinate(0.3, 1.7);
  int compared = 0, changed = 0, enclosed = 0;
  for (int round = 0; round < 300; ++round) {
    const ExprId e = random_term(pool, rng, symbols, 4);
    const DerivedResult r = simplify_egraph(e, pool);
    changed += r.value != e;
    for (int k = 0; k < 3; ++k) {
      EvalBindings at{{x, coordinate(rng)}, {y, coordinate(rng)}, {z, coordinate(rng)}};
      // Only where the input is defined.
      auto before = eval_expr(e, at, pool);
      if (!before || !std::isfinite(*before) || std::abs(*before) > 1e6) continue;
      auto after = eval_expr(r.value, at, pool);
      ASSERT_TRUE(after) << "seed " << seed << " round " << round;
      EXPECT_NEAR(*after, *before, 1e-9 * (1 + std::abs(*before))) << "seed " << seed << " round " << round;
      // Two enclosures of one value must overlap.
      BallEvaluator balls(128);
      for (const auto& [s, v] : at) balls.bind(s, ArbBall::from_f64(v, 128));
      auto ball_before = balls.eval(e, pool), ball_after = balls.eval(r.value, pool);
      if (ball_before && ball_after) {
        EXPECT_TRUE(ArbBall::sub(ball_before->clone(), ball_after->clone()).contains_zero())
            << "seed " << seed << " round " << round << ": " << to_plain(pool, e) << " -> " << to_plain(pool, r.value);
        ++enclosed;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
  EXPECT_GT(enclosed, 200);
  EXPECT_GT(changed, 100);
}

TEST_F(EgraphSimplifyTest, RandomRationalExpressionsExactlyEqual) {
  const uint64_t seed = 7;
  std::mt19937_64 rng(seed);
  const std::vector<ExprId> symbols{x, y};
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    const ExprId e = testing::random_expr(pool, rng, symbols, 4);
    const ExprId r = simplify_egraph(e, pool).value;
    std::map<ExprId, BigRat> point{{x, BigRat(BigInt(round % 7 + 2), BigInt(3))}, {y, BigRat(BigInt(-5), BigInt(4))}};
    auto before = testing::exact_eval(pool, e, point);
    if (!before) continue;
    EXPECT_EQ(testing::exact_eval(pool, r, point), before) << "seed " << seed << " round " << round;
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace quorvane
