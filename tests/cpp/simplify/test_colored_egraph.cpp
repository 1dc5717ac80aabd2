// The colored pass: conditional rewrites only under entailed assumptions,
// the two layers, congruence closure, extraction and the steps written.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/numeric_eval/eval_expr.hpp"
#include "core/simplify/colored_egraph.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Each test builds an expression in the fixture's pool, runs colored_pass on it under a list of
// assumptions, and compares ids: building the expected form in the same pool must give the very id
// that came back. The log is checked beside the value, for the rules fired, their order and the
// side conditions they used. Later tests go below the pass, to conditions_entailed, to
// ColoredEGraph with its Base and Colored layers, and to union_find_find. The last one compares
// numeric values before and after on random sums.
class ColoredTest : public test::ExprFixture {
 protected:
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId call(const char* f, ExprId arg) { return pool.func(f, {arg}); }
  ExprId sqrt_sq(ExprId v) { return call("sqrt", pool.pow(v, n(2))); }
  static SideCondition pos(ExprId e) { return SideCondition::positive(e); }
};

TEST_F(ColoredTest, EmptyAssumptionsLeaveTheExpression) {
  const ExprId e = call("exp", call("log", x));
  // With no assumptions even exp(log(x)) stays, though its rule needs no condition;
  // ExpOfLogUnderAnyAssumption shows that one unrelated assumption is enough to let it fire.
  DerivedResult r = colored_pass(e, pool, {});
  EXPECT_EQ(r.value, e);
  EXPECT_TRUE(r.log.empty());
}

TEST_F(ColoredTest, SquareRootOfASquareNeedsPositive) {
  DerivedResult r = colored_pass(sqrt_sq(x), pool, {pos(x)});
  EXPECT_EQ(r.value, x);
  // An ASSERT, since the lines below index steps()[0] and must not run on an empty log.
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"sqrt_of_square_positive"});
  EXPECT_EQ(r.log.steps()[0].before, sqrt_sq(x));
  EXPECT_EQ(r.log.steps()[0].after, x);
  EXPECT_EQ(r.log.steps()[0].side_conditions, std::vector<SideCondition>{pos(x)});
  // An assumption about another id, or InDomain(x, Positive), does not entail Positive(x).
  for (const SideCondition& other : {pos(a), SideCondition::in_domain(x, Domain::Positive)}) {
    // This n hides the fixture's n(...) helper inside the loop body; sqrt_sq still reaches the
    // helper from its own scope.
    DerivedResult n = colored_pass(sqrt_sq(x), pool, {other});
    EXPECT_EQ(n.value, sqrt_sq(x));
    EXPECT_TRUE(n.log.empty());
  }
  // Only the Integer 2 is a square.
  for (ExprId e : {call("sqrt", pool.pow(x, n(3))), call("sqrt", pool.pow(x, pool.rational(BigInt(4), BigInt(2)))),
                   call("sqrt", pool.pow(x, pool.float_(2.0, 53)))}) {
    EXPECT_EQ(colored_pass(e, pool, {pos(x)}).value, e);
  }
}

TEST_F(ColoredTest, LogOfAProductNeedsEveryFactorPositive) {
  const ExprId e = call("log", pool.mul({a, b}));
  DerivedResult r = colored_pass(e, pool, {pos(b), pos(a)});
  EXPECT_EQ(r.value, pool.add({call("log", a), call("log", b)}));
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"log_of_product_positive"});
  EXPECT_EQ(r.log.steps()[0].side_conditions, (std::vector<SideCondition>{pos(a), pos(b)}));  // the Mul's order
  // One unproved factor blocks the whole split: no partial result such as log(a) plus a rest is
  // produced.
  EXPECT_EQ(colored_pass(e, pool, {pos(a)}).value, e);
}

TEST_F(ColoredTest, ExpOfLogUnderAnyAssumption) {
  const ExprId e = pool.add({call("exp", call("log", x)), n(1)});
  DerivedResult r = colored_pass(e, pool, {pos(b)});
  EXPECT_EQ(r.value, pool.add({x, n(1)}));
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"exp_of_log"});
  EXPECT_TRUE(r.log.steps()[0].side_conditions.empty());
}

TEST_F(ColoredTest, RewritesComposeAcrossIterations) {
  // The log splits, and sqrt(a^2)·sqrt(b^2) becomes a·b through its operands'
  // classes; a sum keeps its operands as the classes give them.
  const ExprId e = pool.add({call("log", pool.mul({a, b})), pool.mul({sqrt_sq(a), sqrt_sq(b)})});
  DerivedResult r = colored_pass(e, pool, {pos(a), pos(b)});
  EXPECT_EQ(r.value, pool.add({pool.add({call("log", a), call("log", b)}), pool.mul({a, b})}));
  // One step for the log and one for each square root; the product rebuilt as a·b adds none of its
  // own.
  EXPECT_EQ(r.log.size(), 3u);
}

TEST_F(ColoredTest, ExtractionRebuildsEveryKind) {
  const ExprId el = call("exp", call("log", a));
  const ExprId e = pool.piecewise({{pool.lt(x, el), sqrt_sq(x)}}, pool.forall(b, pool.gt(el, b)));
  DerivedResult r = colored_pass(e, pool, {pos(x)});
  EXPECT_EQ(r.value, pool.piecewise({{pool.lt(x, a), x}}, pool.forall(b, pool.gt(a, b))));
  // el occurs in the branch condition and under the forall, yet its exp_of_log is logged once; the
  // other step is the square root.
  EXPECT_EQ(r.log.size(), 2u);
}

TEST_F(ColoredTest, RebuildWithoutARuleIsOneColoredRebuildStep) {
  // A sum interned out of order comes back sorted by the pool's constructor.
  const ExprId unsorted = pool.intern(AddNode{{b, a}});
  DerivedResult r = colored_pass(unsorted, pool, {pos(x)});
  EXPECT_EQ(r.value, pool.add({a, b}));
  // No rule fires here, but the value differs from the input, so the log must still hold a step
  // that accounts for the change.
  ASSERT_EQ(rule_names(r), std::vector<std::string>{"colored_rebuild"});
  EXPECT_EQ(r.log.steps()[0].before, unsorted);
}

TEST_F(ColoredTest, RootSumOperandsAreNotEntered) {
  const ExprId t = pool.symbol("t", Domain::Real);
  // The body sqrt(x^2) would become x under pos(x) anywhere the pass enters, so an unchanged
  // result shows that it stayed out.
  const ExprId rs = pool.root_sum(pool.add({pool.pow(t, n(2)), n(-2)}), t, sqrt_sq(x));
  DerivedResult r = colored_pass(pool.add({rs, n(1)}), pool, {pos(x)});
  EXPECT_EQ(r.value, pool.add({rs, n(1)}));
  EXPECT_TRUE(r.log.empty());
}

TEST_F(ColoredTest, Entailment) {
  using D = Domain;
  auto in = [](ExprId e, D d) { return SideCondition::in_domain(e, d); };
  // Each row asks whether assumed proves required. Positive(x) and InDomain(x, Positive) prove
  // neither one the other. Among domains, Integer gives Real and Positive gives NonZero, but
  // NonNegative does not, as it admits 0; Complex is not derived from Real.
  const struct {
    SideCondition required, assumed;
    bool entailed;
  } cases[] = {
      {pos(x), pos(x), true},
      {pos(x), pos(a), false},
      {pos(x), in(x, D::Positive), false},
      {SideCondition::nonzero(x), pos(x), true},
      {SideCondition::nonzero(x), SideCondition::nonzero(x), true},
      {in(x, D::Positive), pos(x), false},
      {in(x, D::Integer), in(x, D::Integer), true},
      {in(x, D::Integer), in(x, D::Positive), false},
      {in(x, D::Real), in(x, D::Integer), true},
      {in(x, D::Real), in(x, D::Complex), false},
      {in(x, D::NonNegative), in(x, D::Positive), true},
      {in(x, D::NonZero), in(x, D::Positive), true},
      {in(x, D::NonZero), in(x, D::NonNegative), false},
      {in(x, D::Complex), in(x, D::Real), false},
  };
  for (const auto& c : cases) {
    // pos(b) comes first so that the search has to go past an assumption that does not help.
    EXPECT_EQ(conditions_entailed({c.required}, {pos(b), c.assumed}), c.entailed)
        << c.required.plain() << " by " << c.assumed.plain();
  }
  EXPECT_TRUE(conditions_entailed({}, {}));
  EXPECT_FALSE(conditions_entailed({pos(x), pos(a)}, {pos(x)}));
}

TEST_F(ColoredTest, CongruenceAndLayers) {
  const ExprId sa = call("sin", a), sb = call("sin", b);
  const ExprId e = pool.add({sa, sb});
  ColoredEGraph g(e, pool, {pos(a)});
  // The five are a, b, sin(a), sin(b) and the sum.
  EXPECT_EQ(g.nodes.size(), 5u);
  g.union_colored(a, b);
  EXPECT_TRUE(g.equivalent(ColorLayer::Colored, a, b));
  EXPECT_FALSE(g.equivalent(ColorLayer::Base, a, b));
  // True reports that something merged. The Base call below returns false, because a and b are
  // still apart there and no two nodes became congruent.
  EXPECT_TRUE(g.rebuild(pool, ColorLayer::Colored));
  EXPECT_TRUE(g.equivalent(ColorLayer::Colored, sa, sb));  // f(a) and f(b) merge when a and b do
  EXPECT_FALSE(g.equivalent(ColorLayer::Base, sa, sb));
  EXPECT_FALSE(g.rebuild(pool, ColorLayer::Base));
  // A selector of no layer: every id is its own class.
  EXPECT_FALSE(g.equivalent(static_cast<ColorLayer>(7), a, b));
  g.union_both(x, a);
  EXPECT_TRUE(g.equivalent(ColorLayer::Base, x, a));
  // In union_both(x, a) the first argument's root wins, so a now leads to x.
  EXPECT_EQ(g.find_in(a, ColorLayer::Base), x);  // the root of b goes under the root of a
}

TEST_F(ColoredTest, FindCompressesThePath) {
  UnionFindMap m{{1, 2}, {2, 3}, {3, 4}, {4, 4}};
  EXPECT_EQ(union_find_find(m, 1), 4u);
  // The walk 1, 2, 3, 4 ends at 4, its own parent, and repoints the entries it passed straight to
  // that root.
  EXPECT_EQ(m.at(1), 4u);
  EXPECT_EQ(m.at(2), 4u);
  // An unknown id is its own root, and looking it up must not insert it.
  EXPECT_EQ(union_find_find(m, 9), 9u);
  EXPECT_EQ(m.count(9), 0u);
}

TEST_F(ColoredTest, ResultsKeepTheirValueWhereTheAssumptionsHold) {
  // The seed is fixed and printed on failure, so a failing round can be run again with the same
  // standard library.
  const uint64_t seed = 11;
  std::mt19937_64 rng(seed);
  const ExprId syms[] = {x, a, b};
  std::vector<SideCondition> assumptions{pos(x), pos(a), pos(b)};
  auto pick = [&] { return syms[std::uniform_int_distribution<int>(0, 2)(rng)]; };
  // The lower bound keeps all three symbols positive, as the assumptions claim, and the logs away
  // from 0.
  std::uniform_real_distribution<double> positive(0.2, 3.0);
  for (int round = 0; round < 100; ++round) {
    std::vector<ExprId> terms;
    for (int k = 0; k < 4; ++k) {
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: terms.push_back(sqrt_sq(pick())); break;
        case 1: terms.push_back(call("log", pool.mul({pick(), pick(), n(3)}))); break;
        case 2: terms.push_back(call("exp", call("log", pool.add({pick(), n(2)})))); break;
        default: terms.push_back(pool.mul({pick(), call("sin", pick())})); break;
      }
    }
    const ExprId e = pool.add(terms);
    const ExprId r = colored_pass(e, pool, assumptions).value;
    EvalBindings at{{x, positive(rng)}, {a, positive(rng)}, {b, positive(rng)}};
    auto before = eval_expr(e, at, pool), after = eval_expr(r, at, pool);
    ASSERT_TRUE(before && after) << "seed " << seed << " round " << round;
    // The tolerance is absolute near 0 and relative for large values: a value of 9 allows 1e-8.
    // Exact equality would fail, since a rewritten sum rounds differently.
    EXPECT_NEAR(*after, *before, 1e-9 * (1 + std::abs(*before))) << "seed " << seed << " round " << round;
  }
}

}  // namespace
}  // namespace quorvane
