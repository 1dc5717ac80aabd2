// The rule integrator: the node each rule builds, the steps it records, and
// the texts of its refusals.
#include <gtest/gtest.h>

#include <variant>

#include "core/integrate/rules.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

// Calls integrate_by_rules directly, with no routing before it, on nodes mostly built by hand in
// the pool. Answers are compared by ExprId, so an equal expression of another shape fails. Each
// test hands in a DerivationLog that the rules append to, then reads both the log and the outcome,
// which holds either the answer's ExprId or an IntegrationError. The log matters on refusals too,
// because steps recorded before a failure stay in it.
class RulesTest : public IntegrateTest {
 protected:
  RuleOutcome run(ExprId f, DerivationLog& steps) { return integrate_by_rules(pool, f, x, steps); }
  ExprId inv(ExprId a) { return pool.pow(a, n(-1)); }
  ExprId exp_(ExprId a) { return pool.func("exp", {a}); }
  ExprId log_(ExprId a) { return pool.func("log", {a}); }
  ExprId sin_(ExprId a) { return pool.func("sin", {a}); }
  ExprId cos_(ExprId a) { return pool.func("cos", {a}); }
};

// Steps are recorded from the inside out: the parts of a sum or product first, then the rule that
// combines them.
TEST_F(RulesTest, EachRuleBuildsItsNodeAndRecordsItsSteps) {
  const ExprId y = e("y");
  const ExprId lin = pool.add({pool.mul({n(2), x}), n(3)});
  const ExprId lin3 = pool.add({pool.mul({n(3), x}), n(1)});
  struct Case {
    ExprId f;
    ExprId answer;
    std::vector<std::string> steps;
  };
  // Answers are pinned before any simplification. For 3·x^2 the power rule gives x^3·3^(-1), and
  // the constant 3 is then put outside as 3·(x^3·3^(-1)), uncancelled. The power x^(-1) needs
  // log_rule, since n + 1 would be 0 there, while x^0 still goes through power_rule and gives
  // x^1·1^(-1).
  const std::vector<Case> cases = {
      {x, pool.mul({pw(x, 2), inv(n(2))}), {"power_rule"}},
      {pool.mul({n(3), pw(x, 2)}), pool.mul({n(3), pool.mul({pw(x, 3), inv(n(3))})}),
       {"power_rule", "constant_multiple_rule"}},
      {pool.add({x, pw(x, 2)}), pool.add({pool.mul({pw(x, 2), inv(n(2))}), pool.mul({pw(x, 3), inv(n(3))})}),
       {"power_rule", "power_rule", "sum_rule"}},
      {n(5), pool.mul({n(5), x}), {"constant_rule"}},
      {y, pool.mul({y, x}), {"constant_rule"}},
      {sin_(y), pool.mul({sin_(y), x}), {"constant_rule"}},
      {pool.rational_i32(2, 3), pool.mul({pool.rational_i32(2, 3), x}), {"constant_rule"}},
      {pw(x, -1), log_(x), {"log_rule"}},
      {pw(x, 0), pool.mul({pw(x, 1), inv(n(1))}), {"power_rule"}},
      {inv(lin), pool.mul({inv(n(2)), log_(lin)}), {"int_linear_inv"}},
      {pool.mul({x, exp_(x)}), pool.mul({exp_(x), pool.add({x, n(-1)})}), {"int_x_exp"}},
      {pool.mul({n(2), x, exp_(x)}), pool.mul({exp_(x), pool.add({x, n(-1)}), n(2)}), {"int_x_exp"}},
      {exp_(lin3), pool.mul({inv(n(3)), exp_(lin3)}), {"int_exp_linear"}},
      {sin_(x), pool.mul({n(-1), cos_(x)}), {"int_sin"}},
      {cos_(x), sin_(x), {"int_cos"}},
      {exp_(x), exp_(x), {"int_exp"}},
      {log_(x), pool.add({pool.mul({x, log_(x)}), pool.mul({n(-1), x})}), {"int_log"}},
      // A product of one factor: its integral, no step of its own.
      {pool.mul({sin_(x)}), pool.mul({n(-1), cos_(x)}), {"int_sin"}},
      // Constant parts of several factors stay one product.
      {pool.mul({y, n(2), cos_(x)}), pool.mul({pool.mul({y, n(2)}), sin_(x)}), {"int_cos", "constant_multiple_rule"}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case, because the whole list of rule names is compared below.
    DerivationLog steps;
    const RuleOutcome r = run(c.f, steps);
    // Must stop the test here: std::get<ExprId> below would throw on a refusal. The message's own
    // std::get<IntegrationError> is evaluated only when the assertion fails.
    ASSERT_TRUE(std::holds_alternative<ExprId>(r)) << text(c.f) << ": " << std::get<IntegrationError>(r).message();
    EXPECT_EQ(std::get<ExprId>(r), c.answer) << text(c.f) << " gave " << text(std::get<ExprId>(r));
    EXPECT_EQ(rules(steps), c.steps) << text(c.f);
    // Differentiating the answer checks the table as well: a wrong answer typed there and also
    // built by the rule would still fail.
    EXPECT_TRUE(is_antiderivative(c.f, std::get<ExprId>(r))) << text(c.f);
  }
}

TEST_F(RulesTest, StepsNameTheNodeEachRuleIntegrated) {
  const ExprId f = pool.mul({n(3), pw(x, 2)});
  DerivationLog steps;
  const ExprId v = std::get<ExprId>(run(f, steps));
  ASSERT_EQ(steps.size(), 2u);
  // The first step starts from the bare x^2, without its factor 3; only the constant multiple step
  // starts from the whole integrand.
  EXPECT_EQ(steps.steps()[0].before, pw(x, 2));
  EXPECT_EQ(steps.steps()[1].before, f);
  EXPECT_EQ(steps.steps()[1].after, v);
  EXPECT_TRUE(steps.steps()[0].side_conditions.empty());
}

// The new exponent is INT64_MAX + 1 = 2^63, which a signed 64-bit addition cannot hold, so it has
// to be computed as a BigInt.
TEST_F(RulesTest, PowerRuleAtTheTopOfThe64BitRangeIsExact) {
  const ExprId big = pool.integer_i64(INT64_MAX);
  DerivationLog steps;
  const ExprId v = std::get<ExprId>(run(pool.pow(x, big), steps));
  const ExprId next = pool.integer(*BigInt::from_string("9223372036854775808"));
  EXPECT_EQ(v, pool.mul({pool.pow(x, next), pool.pow(next, n(-1))}));
}

TEST_F(RulesTest, RefusalsNameTheMissingCase) {
  const ExprId y = e("y");
  const ExprId product = pool.mul({pw(x, 2), exp_(x)});
  const ExprId sin_cos = pool.mul({sin_(x), cos_(x)});
  struct Case {
    ExprId f;
    std::string text;
  };
  // Messages are compared whole, so they depend on how the pool orders operands: 2·x prints as (x
  // * 2). A refusal inside a product surfaces with its own text, as 2·O(x^3) shows. The power
  // 2^(1/2) is refused although it is free of x, whereas sin(y) takes constant_rule.
  const std::vector<Case> cases = {
      // The failing node is named, never a placeholder.
      {inv(pool.add({pw(x, 2), n(1)})), "∫ (x^2 + 1)^-1 where base or exp is non-trivial"},
      {pool.pow(n(2), x), "∫ 2^x where base or exp is non-trivial"},
      {pool.pow(x, y), "∫ x^y where base or exp is non-trivial"},
      {pool.pow(n(2), pool.rational_i32(1, 2)), "∫ 2^(1/2) where base or exp is non-trivial"},
      {pw(sin_(x), 2), "∫ sin(x)^2 where base or exp is non-trivial"},
      {product, "∫ " + text(product) + " — irreducible product of var-dependent factors"},
      {sin_cos, "∫ " + text(sin_cos) + " — irreducible product of var-dependent factors"},
      {sin_(pool.mul({n(2), x})), "∫ sin((x * 2)) — chain rule not implemented"},
      {cos_(pool.add({x, n(1)})), "∫ cos((x + 1)) — chain rule not implemented"},
      {log_(pool.mul({n(3), x})), "∫ log((x * 3)) — chain rule not implemented"},
      {exp_(pw(x, 2)), "∫ exp(x^2) — chain rule not implemented"},
      {pool.func("tan", {x}), "∫ tan(x)"},
      {pool.func("myfunc", {x}), "∫ myfunc(x)"},
      {e("sqrt(x)"), "∫ sqrt(x) — not in the supported Risch subset"},
      {pool.func("atan2", {x, n(1)}), "unsupported expression node"},
      {pool.big_o(x), "unsupported expression node"},
      {pool.piecewise({{pool.gt(x, n(0)), x}}, n(0)), "unsupported expression node"},
      {pool.mul({n(2), pool.big_o(pw(x, 3))}), "unsupported expression node"},
  };
  for (const Case& c : cases) {
    DerivationLog steps;
    const RuleOutcome r = run(c.f, steps);
    ASSERT_TRUE(std::holds_alternative<IntegrationError>(r)) << text(c.f);
    const IntegrationError& err = std::get<IntegrationError>(r);
    EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
    EXPECT_EQ(err.message(), "integrate: not implemented: " + c.text);
  }
  // The variable's own name, not a fixed "x".
  const ExprId t = e("t");
  DerivationLog steps;
  // Called without the helper, which fixes the variable to x.
  const RuleOutcome r = integrate_by_rules(pool, pool.func("tan", {t}), t, steps);
  ASSERT_TRUE(std::holds_alternative<IntegrationError>(r));
  EXPECT_EQ(std::get<IntegrationError>(r).message(), "integrate: not implemented: ∫ tan(t)");
}

TEST_F(RulesTest, AFailureKeepsTheStepsOfWhatSucceededBeforeIt) {
  // A braced list is evaluated left to right, so tan(x) enters the pool before x^2. Building x^2
  // earlier could place it ahead of tan(x) in the sum and add a second power_rule.
  const ExprId f = pool.add({x, pool.func("tan", {x}), pw(x, 2)});
  DerivationLog steps;
  const RuleOutcome r = run(f, steps);
  ASSERT_TRUE(std::holds_alternative<IntegrationError>(r));
  // x comes first in the sum (the smallest id); x^2 is never reached.
  EXPECT_EQ(rules(steps), (std::vector<std::string>{"power_rule"}));
}

TEST_F(RulesTest, ASharedSubexpressionIsIntegratedOnce) {
  // 2^40 terms as a tree, 40 nodes as a DAG.
  ExprId f = x;
  for (int i = 0; i < 40; ++i) f = pool.add({f, f});
  DerivationLog steps;
  const RuleOutcome r = run(f, steps);
  ASSERT_TRUE(std::holds_alternative<ExprId>(r));
  // One power_rule for x and one sum_rule for each of the 40 sums. Integrating both operands
  // separately would double the work at every level.
  EXPECT_EQ(steps.size(), 41u);
  // A chain 30000 deep costs no stack.
  ExprId chain = x;
  for (int i = 0; i < 30000; ++i) chain = pool.add({chain, n(i)});
  DerivationLog chain_steps;
  // Only success is checked here; a recursive walk would need a stack frame or more for each
  // level.
  EXPECT_TRUE(std::holds_alternative<ExprId>(run(chain, chain_steps)));
}

}  // namespace
}  // namespace quorvane
