// The rule engine: pass structure, step order, memo, DAG and depth handling,
// firing limits, and random identity checks of the default simplifier.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/stop_poll.hpp"
#include "core/base/contract.hpp"
#include "core/render/display.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/expand_pow.hpp"
#include "core/simplify/pattern_rule.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class EngineTest : public test::ExprFixture {};

TEST_F(EngineTest, ChildrenFirstThenNodeWithRebuiltBefore) {
  ExprId mul1x = pool.mul({n(1), x});
  ExprId e = pool.add({mul1x, n(0)});
  DerivedResult r = simplify(e, pool);
  EXPECT_EQ(r.value, x);
  ASSERT_EQ(rule_names(r), (std::vector<std::string>{"mul_one", "add_zero"}));
  EXPECT_EQ(r.log.steps()[0].before, mul1x);
  EXPECT_EQ(r.log.steps()[1].before, pool.add({x, n(0)}));  // the rebuilt Add, not the input
  EXPECT_NE(r.log.steps()[1].before, e);
}

TEST_F(EngineTest, NormalFormAndDegenerateSettingsLeaveTheInput) {
  ExprId e = pool.add({x, pool.mul({n(2), y})});
  EXPECT_EQ(simplify(e, pool).value, e);
  EXPECT_TRUE(simplify(e, pool).log.empty());
  ExprId messy = pool.add({pool.mul({n(1), x}), n(0)});
  SimplifyConfig none;
  none.max_iterations = 0;
  RuleList rules = default_rules();
  DerivedResult r0 = simplify_with(messy, pool, rules, none);
  EXPECT_EQ(r0.value, messy);
  EXPECT_TRUE(r0.log.empty());
  RuleList empty;
  DerivedResult r1 = simplify_with(messy, pool, empty, {});
  EXPECT_EQ(r1.value, messy);
  EXPECT_TRUE(r1.log.empty());
}

TEST_F(EngineTest, SharedSubtermRecordedOncePerPass) {
  ExprId m = pool.mul({n(1), y});
  ExprId e = pool.add({m, pool.pow(m, n(2))});
  DerivedResult r = simplify(e, pool);
  EXPECT_EQ(r.value, pool.add({y, pool.pow(y, n(2))}));
  EXPECT_EQ(rule_names(r), (std::vector<std::string>{"mul_one"}));
}

TEST_F(EngineTest, PiecewiseConditionsAndRootSumAreLeftAlone) {
  ExprId cond = pool.lt(pool.mul({n(1), x}), n(0));
  ExprId pw = pool.piecewise({{cond, pool.add({y, n(0)})}}, pool.mul({n(1), z}));
  DerivedResult r = simplify(pw, pool);
  EXPECT_EQ(r.value, pool.piecewise({{cond, y}}, z));
  ExprId rs = pool.root_sum(pool.add({x, n(0)}), x, pool.mul({n(1), x}));
  EXPECT_EQ(simplify(rs, pool).value, rs);
}

TEST_F(EngineTest, SystemSharesTheMemoWithinAPass) {
  EXPECT_TRUE(simplify_system({}, pool).empty());
  ExprId e = pool.add({pool.mul({n(1), x}), n(0)});
  auto rs = simplify_system({e, e}, pool);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].value, x);
  EXPECT_EQ(rs[1].value, x);
  EXPECT_EQ(rs[0].log.size(), 2u);
  EXPECT_TRUE(rs[1].log.empty());
}

TEST_F(EngineTest, ExpandOnlyWhenAsked) {
  ExprId e = pool.mul({n(2), pool.add({x, y})});
  DerivedResult plain = simplify(e, pool);
  EXPECT_EQ(plain.value, e);
  EXPECT_TRUE(plain.log.empty());
  DerivedResult expanded = simplify_expanded(e, pool);
  EXPECT_EQ(expanded.value, pool.add({pool.mul({x, n(2)}), pool.mul({y, n(2)})}));
  EXPECT_EQ(rule_names(expanded), (std::vector<std::string>{"expand_mul"}));
}

TEST_F(EngineTest, DeepNestingNeedsNoCallStack) {
  // A sum nested 100000 levels deep, as a Python loop builds it.
  ExprId e = x;
  for (int i = 0; i < 100000; ++i) e = pool.add({e, y});
  DerivedResult r = simplify(e, pool);
  EXPECT_EQ(r.value, pool.add({x, pool.mul({n(100000), y})}));
}

TEST_F(EngineTest, SharedDagCostsItsDistinctNodes) {
  // (((x + 0)^2)^2)... sixty times: 2^60 leaves as a tree.
  ExprId e = pool.add({x, n(0)});
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  DerivedResult r = simplify(e, pool);
  // Each level collects the exponents: x^(2^60), in 61 steps.
  EXPECT_EQ(r.log.size(), 61u);
  EXPECT_EQ(r.value, pool.pow(x, pool.integer(BigInt::from_u64(uint64_t(1) << 60))));
}

TEST_F(EngineTest, DerivedResultSimplifiedExtendsTheLog) {
  DerivedResult unchanged{DerivationLog{}, x};
  unchanged.log.push(DerivationStep{{}, "power_rule", y, x});
  DerivedResult a = std::move(unchanged).simplified(pool);
  EXPECT_EQ(a.value, x);
  EXPECT_EQ(a.log.size(), 1u);
  DerivedResult changed = DerivedResult::with_step(pool.add({x, n(0)}), DerivationStep{{}, "power_rule", y, x});
  DerivedResult b = std::move(changed).simplified(pool);
  EXPECT_EQ(b.value, x);
  ASSERT_EQ(b.log.size(), 2u);
  EXPECT_EQ(b.log.steps()[0].rule, "power_rule");
  EXPECT_EQ(b.log.steps()[1].rule, "add_zero");
}

TEST_F(EngineTest, AssumptionsEndTheRunWithTheColoredPass) {
  SimplifyConfig c;
  c.assumptions.push_back(SideCondition::positive(x));
  RuleList rules = default_rules();
  const ExprId e = pool.func("sqrt", {pool.pow(pool.add({x, n(0)}), n(2))});
  DerivedResult r = simplify_with(e, pool, rules, c);
  EXPECT_EQ(r.value, x);
  ASSERT_EQ(rule_names(r), (std::vector<std::string>{"add_zero", "sqrt_of_square_positive"}));
  EXPECT_EQ(r.log.steps()[1].side_conditions, std::vector<SideCondition>{SideCondition::positive(x)});
  // Without the assumption the rules stop at sqrt(x^2).
  EXPECT_EQ(simplify_with(e, pool, rules, SimplifyConfig{}).value, pool.func("sqrt", {pool.pow(x, n(2))}));
}

// Regression: user rule lists that never converge used to spin forever.
TEST_F(EngineTest, LoopingUserRulesStopAtTheFiringLimit) {
  ExprId a = pool.symbol("A", Domain::Real);
  ExprId b = pool.symbol("B", Domain::Real);
  struct Case {
    const char* what;
    std::vector<std::pair<ExprId, ExprId>> rules;
  };
  const Case cases[] = {
      {"x -> x*1 grows forever", {{x, pool.mul({x, n(1)})}}},
      {"A -> B and B -> A undo each other", {{a, b}, {b, a}}},
  };
  for (const Case& c : cases) {
    RuleList rules;
    for (auto [l, r] : c.rules) rules.push_back(std::make_unique<PatternRule>(l, r));
    SimplifyConfig config;
    config.firing_limits = kUserRuleFiringLimits;
    EXPECT_THROW(simplify_with(pool.add({a, y}), pool, rules, config), LimitExceeded) << c.what;
  }
  // A terminating user list is unaffected.
  RuleList fine;
  fine.push_back(std::make_unique<PatternRule>(a, b));
  SimplifyConfig config;
  config.firing_limits = kUserRuleFiringLimits;
  EXPECT_EQ(simplify_with(pool.add({a, y}), pool, fine, config).value, pool.add({b, y}));
}

// A rule that fires on no node but notes each node it is tried on; or, with
// a target, rewrites that one node.
class NotingRule final : public SimplifyRule {
 public:
  NotingRule(const char* name, uint32_t kinds, std::vector<std::string>& tried, ExprId from = 0, ExprId to = 0)
      : name_(name), kinds_(kinds), tried_(tried), from_(from), to_(to) {}
  const char* name() const noexcept override { return name_; }
  uint32_t node_kinds() const noexcept override { return kinds_; }
  std::optional<RuleFiring> apply(ExprId expr, ExprPool&) const override {
    tried_.push_back(name_);
    if (from_ == to_ || expr != from_) return std::nullopt;
    return make_firing(name_, expr, to_);
  }

 private:
  const char* name_;
  uint32_t kinds_;
  std::vector<std::string>& tried_;
  ExprId from_, to_;
};

// The rule loop tries, at a node of each kind, exactly the rules whose
// node_kinds hold that kind, in list order; after a firing it starts again
// from the first rule that can fire on the new node's kind.
TEST_F(EngineTest, TheRuleLoopTriesTheRulesOfTheNodesKindInListOrder) {
  const struct {
    NodeKind kind;
    ExprId node;
  } nodes[] = {
      {NodeKind::Symbol, x},
      {NodeKind::Integer, n(7)},
      {NodeKind::Rational, q(1, 3)},
      {NodeKind::Float, flt(0.5)},
      {NodeKind::Add, pool.add({x, y})},
      {NodeKind::Mul, pool.mul({x, y})},
      {NodeKind::Pow, pool.pow(x, n(3))},
      {NodeKind::Func, pool.func(FunctionHead::Sin, {x})},
      {NodeKind::BigO, pool.big_o(x)},
  };
  for (const auto& c : nodes) {
    ASSERT_EQ(pool.kind(c.node), c.kind);
    const uint32_t own = node_kind_bit(c.kind);
    std::vector<std::string> tried;
    RuleList rules;
    rules.push_back(std::make_unique<NotingRule>("any", SimplifyRule::kAnyNodeKind, tried));
    rules.push_back(std::make_unique<NotingRule>("others", ~own, tried));
    rules.push_back(std::make_unique<NotingRule>("own", own, tried));
    rules.push_back(std::make_unique<NotingRule>("own_or_sum", own | node_kind_bit(NodeKind::Add), tried));
    rules.push_back(std::make_unique<NotingRule>("none", 0, tried));
    FiringCounter counter(std::nullopt);
    std::vector<DerivationStep> steps;
    EXPECT_EQ(rewrite_at_node(c.node, pool, rules, steps, counter), c.node);
    EXPECT_EQ(tried, (std::vector<std::string>{"any", "own", "own_or_sum"})) << node_kind_name(c.kind);
    EXPECT_TRUE(steps.empty());
  }
  // x -> x + y fires at the Symbol; the loop goes on with the rules for sums.
  std::vector<std::string> tried;
  RuleList rules;
  const ExprId sum = pool.add({x, y});
  rules.push_back(std::make_unique<NotingRule>("sums", node_kind_bit(NodeKind::Add), tried));
  rules.push_back(std::make_unique<NotingRule>("symbols", node_kind_bit(NodeKind::Symbol), tried));
  rules.push_back(std::make_unique<NotingRule>("to_sum", node_kind_bit(NodeKind::Symbol), tried, x, sum));
  rules.push_back(std::make_unique<NotingRule>("sums_too", node_kind_bit(NodeKind::Add), tried));
  FiringCounter counter(std::nullopt);
  std::vector<DerivationStep> steps;
  EXPECT_EQ(rewrite_at_node(x, pool, rules, steps, counter), sum);
  EXPECT_EQ(tried, (std::vector<std::string>{"symbols", "to_sum", "sums", "sums_too"}));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].rule, "to_sum");
}

TEST_F(EngineTest, ExpandPowMultipliesOutByIdentity) {
  ExprId sum = pool.add({x, y, z, n(1)});
  const std::map<ExprId, BigRat> point{{x, BigRat(BigInt(3), BigInt(7))},
                                       {y, BigRat(BigInt(-5), BigInt(2))},
                                       {z, BigRat(BigInt(11), BigInt(3))}};
  for (int k : {2, 5, 20}) {
    SCOPED_TRACE(k);
    ExprId e = pool.pow(sum, n(k));
    DerivedResult r = simplify_expanded(e, pool);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log.steps()[0].rule, "expand_pow");
    EXPECT_EQ(pool.node(r.value).as<AddNode>().terms.size(), size_t((k + 1) * (k + 2) * (k + 3) / 6));
    EXPECT_TRUE(*testing::exact_eval(pool, e, point) == *testing::exact_eval(pool, r.value, point));
    EXPECT_TRUE(simplify(r.value, pool).log.empty());  // already a fixpoint of the default rules
  }
  // Terms with coefficients, negative powers and rationals.
  ExprId mixed = pool.add({pool.mul({n(2), pool.pow(x, n(-1))}), pool.rational(BigInt(1), BigInt(3)), pool.mul({x, y})});
  ExprId e = pool.pow(mixed, n(7));
  DerivedResult r = simplify_expanded(e, pool);
  EXPECT_TRUE(*testing::exact_eval(pool, e, point) == *testing::exact_eval(pool, r.value, point));
}

// Regression: huge exponents must not become repeat counts or huge results.
TEST_F(EngineTest, ExpandPowLeavesOutsizedPowersAlone) {
  ExpandPowRule rule;
  ExprId xy = pool.add({x, y});
  const ExprId cases[] = {
      pool.pow(xy, pool.integer(BigInt::from_u64(uint64_t(1) << 40))),  // 2^40 + 1 terms
      pool.pow(pool.add({x, y, z, n(1)}), n(200)),                      // 1373701 terms > cap
      pool.pow(xy, n(-2)),
      pool.pow(xy, n(1)),
      pool.pow(pool.add({x, pool.float_(1.5, 53)}), n(2)),
      pool.pow(pool.add({pool.symbol("A", Domain::Real, false), x}), n(2)),
      pool.pow(pool.add({pool.pow(x, pool.integer(*BigInt::from_string("4611686018427387000"))), y}), n(4)),
  };
  for (ExprId e : cases) EXPECT_FALSE(rule.apply(e, pool).has_value()) << e;
}

// Identity checks of the default simplifier on random expressions: the value
// at random rational points is kept, the output is a fixpoint, and the log
// replays from the input to the output with every step value-preserving.
TEST_F(EngineTest, RandomExpressionsKeepTheirValueAndTheLogReplays) {
  const uint64_t seed = 20261214;
  std::mt19937_64 rng(seed);
  std::vector<ExprId> syms{x, y, z};
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial));
    ExprId e = testing::random_expr(pool, rng, syms, 4);
    for (bool expand : {false, true}) {
      DerivedResult r = expand ? simplify_expanded(e, pool) : simplify(e, pool);
      std::map<ExprId, BigRat> point;
      for (ExprId s : syms) {
        int num = std::uniform_int_distribution<int>(1, 9)(rng) * (rng() % 2 ? 1 : -1);
        point[s] = BigRat(BigInt(num), BigInt(std::uniform_int_distribution<int>(1, 5)(rng)));
      }
      auto before = testing::exact_eval(pool, e, point);
      if (before) {
        auto after = testing::exact_eval(pool, r.value, point);
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(*before == *after);
        ++compared;
      }
      // Fixpoint.
      DerivedResult again = expand ? simplify_expanded(r.value, pool) : simplify(r.value, pool);
      EXPECT_EQ(again.value, r.value);
      EXPECT_TRUE(again.log.empty());
      // Replay.
      ExprId current = e;
      for (const DerivationStep& s : r.log.steps()) {
        ASSERT_TRUE(pool.contains(s.before) && pool.contains(s.after));
        ASSERT_TRUE(testing::occurs_in(pool, current, s.before)) << s.rule;
        auto vb = testing::exact_eval(pool, s.before, point);
        auto va = testing::exact_eval(pool, s.after, point);
        if (vb && va) {
          EXPECT_TRUE(*vb == *va) << s.rule;
        }
        current = testing::replace_all(pool, current, s.before, s.after);
      }
      EXPECT_EQ(current, r.value);
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A random polynomial expression: sums of products of sums, with small
// non-negative powers and integer or rational coefficients.
ExprId random_polynomial(ExprPool& pool, std::mt19937_64& rng, const std::vector<ExprId>& syms, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  if (depth == 0) {
    switch (pick(3)) {
      case 0: return syms[static_cast<size_t>(pick(static_cast<int>(syms.size())))];
      case 1: return pool.integer_i64(pick(7) - 3);
      default: return pool.rational(BigInt(int64_t{pick(5) - 2}), BigInt(int64_t{pick(3) + 2}));
    }
  }
  std::vector<ExprId> parts;
  for (int i = 0, n = 1 + pick(3); i < n; ++i) parts.push_back(random_polynomial(pool, rng, syms, depth - 1));
  switch (pick(3)) {
    case 0: return pool.add(std::move(parts));
    case 1: return pool.mul(std::move(parts));
    default: return pool.pow(pool.add(std::move(parts)), pool.integer_i64(1 + pick(3)));
  }
}

// The FLINT expansion lands on the node the rules reach, wherever the rules
// reach the expanded form: in one pool, the very same id. (The rules stop
// short on some inputs: they do not fold a rational to a power, collect like
// terms with rational coefficients, or drop a sum of one term; there the
// FLINT form is the further reduced one, and the value is still checked.)
TEST_F(EngineTest, FlintExpansionMatchesTheRulePath) {
  std::mt19937_64 rng(4242);
  std::vector<ExprId> syms{x, y, z};
  int same = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    ExprId e = random_polynomial(pool, rng, syms, 3);
    SimplifyConfig config;
    config.expand = true;
    DerivedResult by_rules = simplify_with(e, pool, rules_for_config(config), config);
    DerivedResult by_flint = simplify_expanded(e, pool);
    ASSERT_LE(by_flint.log.size(), 1u);
    EXPECT_TRUE(simplify(by_flint.value, pool).log.empty());
    if (by_flint.value == by_rules.value) ++same;
    // Both are expanded forms of one polynomial: equal at rational points.
    std::map<ExprId, BigRat> point{{x, BigRat(BigInt(3), BigInt(7))}, {y, BigRat(BigInt(-5), BigInt(2))},
                                   {z, BigRat(BigInt(11), BigInt(3))}};
    EXPECT_TRUE(*testing::exact_eval(pool, e, point) == *testing::exact_eval(pool, by_flint.value, point));
  }
  EXPECT_GT(same, 100);  // 111 of 200 with this seed
}

TEST_F(EngineTest, NonPolynomialsAndOutsizedPowersKeepTheRulePath) {
  // A function keeps the rule path, which still expands around it.
  ExprId with_sin = pool.mul({pool.func("sin", {x}), pool.add({x, n(1)})});
  EXPECT_EQ(rule_names(simplify_expanded(with_sin, pool)).front(), "expand_mul");
  EXPECT_EQ(pool.kind(simplify_expanded(with_sin, pool).value), NodeKind::Add);
  // x^0 keeps its side condition x != 0.
  DerivedResult zero_power = simplify_expanded(pool.add({pool.pow(x, n(0)), y}), pool);
  ASSERT_FALSE(zero_power.log.empty());
  EXPECT_EQ(zero_power.log.steps()[0].side_conditions.size(), 1u);
  // Past the caps nothing is expanded, by either path.
  ExprId huge = pool.pow(pool.add({x, y, z, n(1)}), n(200));
  EXPECT_EQ(simplify_expanded(huge, pool).value, huge);
}

// A polynomial whose expansion would pass the conversion's coefficient cap
// is left unexpanded, as conversion refuses it, and the rules do not expand
// it level by level: fifteen nested squarings (...((x + x)^2 + x)^2 ...)^2
// would need about 1.26e9 bits of coefficients, and the rule path spent
// a minute on it. Twelve are expanded.
TEST_F(EngineTest, APolynomialPastTheSizeCapIsLeftUnexpanded) {
  auto nested = [&](int squarings) {
    ExprId e = pool.add({x, x});
    for (int i = 1; i < squarings; ++i) e = pool.add({pool.pow(e, n(2)), x});
    return pool.pow(e, n(2));
  };
  const ExprId past = nested(15);
  const DerivedResult r = simplify_expanded(past, pool);
  EXPECT_EQ(r.value, simplify(past, pool).value);
  EXPECT_EQ(pool.kind(r.value), NodeKind::Pow);
  const DerivedResult below = simplify_expanded(nested(12), pool);
  ASSERT_EQ(pool.kind(below.value), NodeKind::Add);
  EXPECT_EQ(pool.node(below.value).as<AddNode>().terms.size(), 4095u);  // x^2 ... x^4096
}

using testing::StopAtPoll;

// x + y0 + y1 + ... nested one level per term: every pass flattens and
// collects, so the budget is charged many times per pass.
ExprId nested_sum(ExprPool& pool, int n) {
  ExprId e = pool.symbol("x", Domain::Real);
  for (int k = 0; k < n; ++k) e = pool.add({e, pool.symbol("y" + std::to_string(k), Domain::Real)});
  return e;
}

// q·z0 + q·z1 + ... with q = x·y0·...·y(n−1): the one product q is a factor
// of n products, so the flat answer has n² factors however it is reached.
ExprId shared_wide_product(ExprPool& pool, int n) {
  std::vector<ExprId> factors{pool.symbol("x", Domain::Real)};
  for (int k = 0; k < n; ++k) factors.push_back(pool.symbol("y" + std::to_string(k), Domain::Real));
  const ExprId q = pool.mul(std::move(factors));
  std::vector<ExprId> terms;
  for (int k = 0; k < n; ++k) terms.push_back(pool.mul({q, pool.symbol("z" + std::to_string(k), Domain::Real)}));
  return pool.add(std::move(terms));
}

TEST(EngineBudget, AStopEndsTheCallAndTheSameSimplificationSucceedsAfterwards) {
  ExprPool pool;
  const ExprId e = nested_sum(pool, 400);
  for (int stop_at : {1, 2, 5}) {
    StopAtPoll poll{0, stop_at};
    Budget budget(Budget::kUnlimited, StopAtPoll::poll, &poll, 64);
    EXPECT_THROW(simplify(e, pool, &budget), Interrupted) << stop_at;
    EXPECT_EQ(poll.calls, stop_at);
  }
  // The interrupted calls left the pool whole: the answer is the one a fresh
  // pool gives.
  ExprPool fresh;
  EXPECT_EQ(to_plain(pool, simplify(e, pool).value), to_plain(fresh, simplify(nested_sum(fresh, 400), fresh).value));
  // A budget that never stops changes nothing; its count covers every node
  // of every pass and every firing.
  Budget counting;
  const DerivedResult r = simplify(e, pool, &counting);
  EXPECT_EQ(r.value, simplify(e, pool).value);
  EXPECT_GE(counting.used(), 401u + r.log.steps().size());
  Budget too_small(counting.used() - 1);
  EXPECT_THROW(simplify(e, pool, &too_small), LimitExceeded);
  Budget exact(counting.used());
  EXPECT_EQ(simplify(e, pool, &exact).value, r.value);
}

// The binding's poll reads the flag its signal handler sets (CPython's
// SIGINT handler sets one; PyErr_CheckSignals reads it). Here a handler of the
// same kind, and a real SIGINT sent by another thread while a simplification
// that would run for a minute is under way.
volatile std::sig_atomic_t sigint_seen = 0;
extern "C" void note_sigint(int) { sigint_seen = 1; }
bool sigint_poll(void*) { return sigint_seen != 0; }

TEST(EngineBudget, ASigintFromAnotherThreadStopsALongSimplification) {
  ExprPool pool;
  const ExprId e = shared_wide_product(pool, 20000);  // quadratic output: a minute uninterrupted
  sigint_seen = 0;
  void (*previous)(int) = std::signal(SIGINT, note_sigint);
  ASSERT_NE(previous, SIG_ERR);
  std::atomic<bool> started{false};
  std::thread sender([&] {
    while (!started.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGINT);
  });
  Budget budget(Budget::kUnlimited, sigint_poll, nullptr);
  const auto begin = std::chrono::steady_clock::now();
  started = true;
  EXPECT_THROW(simplify(e, pool, &budget), Interrupted);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  sender.join();
  std::signal(SIGINT, previous);
  EXPECT_EQ(sigint_seen, 1);
  EXPECT_LT(took, 5.0) << "the simplification ran on after the signal";
  // The pool is whole: small work runs to its end with the usual answer.
  const ExprId x = pool.symbol("x", Domain::Real);
  EXPECT_EQ(simplify(pool.add({pool.mul({x, pool.integer_i64(1)}), pool.integer_i64(0)}), pool).value, x);
  EXPECT_EQ(simplify(nested_sum(pool, 3), pool).value, simplify(nested_sum(pool, 3), pool).value);
}

}  // namespace
}  // namespace quorvane
