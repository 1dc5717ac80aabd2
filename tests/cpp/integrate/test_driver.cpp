// The integration driver end to end: the stages of the elementary path, the
// non-elementarity texts, caps, budgets, and that every answer's derivative
// is its integrand.
#include <gtest/gtest.h>

#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/rational_integrate.hpp"
#include "core/integrate/rules.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class DriverTest : public IntegrateTest {
 protected:
  DerivedResult run(ExprId f) { return integrate(pool, f, x); }
  // The error integrate fails with.
  IntegrationError failure(ExprId f) {
    try {
      const DerivedResult r = run(f);
      ADD_FAILURE() << text(f) << " gave " << text(r.value);
    } catch (const IntegrationError& e) {
      return e;
    }
    return integration_division_by_zero();
  }
  ExprId log_(ExprId a) { return pool.func("log", {a}); }
};

TEST_F(DriverTest, AnswersAreAntiderivativesWithNamedSteps) {
  const ExprId cases[] = {
      e("x"),
      s("3*x^2 + 2*x - 7"),
      s("sqrt(2)*x"),  // a constant radical: the rules' constant multiple
      pool.mul({pw(x, -1), pw(log_(x), -1)}),
      e("1/(x*log(x))"),  // the parser's reciprocal of a product
      e("log(x)/x"),
      pool.mul({pw(log_(x), 3), pw(x, -1)}),
      pool.mul({pw(log_(pool.add({pw(x, 2), n(1)})), -2), n(2), x, pw(pool.add({pw(x, 2), n(1)}), -1)}),
      s("1/(x^2 + 1)"),
      s("(x^3 + x + 1)/(x^2 + 1)"),
      e("(x + 1)*(x + 2)"),  // a product of polynomials: the rational route integrates it
      s("1/(x^3 - 2)"),
      s("(x^2 + 1)/(x^4 - 3*x^2 + 2)"),
      s("1/(x^2 + 2*x + 5)^3"),
      e("sin(x) + cos(x) + exp(x) + log(x)"),
      e("exp(3*x + 1)"),
      n(0),
      // Neither the rules nor rational integration take these whole: term
      // by term.
      e("x*exp(x) + 1/(x^2 + 1)"),
      pool.add({e("log(x)/x"), pool.add({s("1/(x^2 - 2)"), e("cos(x)")})}),
  };
  for (ExprId f : cases) {
    const DerivedResult r = run(f);
    EXPECT_TRUE(is_antiderivative(f, r.value)) << text(f);
    EXPECT_TRUE(steps_are_named(r.log)) << text(f);
    EXPECT_FALSE(r.log.empty()) << text(f);
  }
}

TEST_F(DriverTest, EachStageRecordsItsStepFirst) {
  // The log-derivative rule: its step, from the integrand to the answer.
  const ExprId f = pool.mul({pw(x, -1), pw(log_(x), -1)});
  const DerivedResult r = run(f);
  EXPECT_EQ(r.value, log_(log_(x)));
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.steps()[0].rule, "log_derivative_rule");
  EXPECT_EQ(r.log.steps()[0].before, f);
  EXPECT_EQ(r.log.steps()[0].after, r.value);

  // Rational integration: one step, the rules' steps dropped.
  const ExprId g = s("1/(x^2 - 1)");
  const DerivedResult q = run(g);
  ASSERT_FALSE(q.log.empty());
  EXPECT_EQ(q.log.steps()[0].rule, "rothstein_trager");
  EXPECT_EQ(q.log.steps()[0].before, g);
  EXPECT_EQ(q.log.steps()[0].after, q.value);
  for (size_t i = 1; i < q.log.size(); ++i) EXPECT_NE(q.log.steps()[i].rule, "rothstein_trager");

  // The rules: their steps, then the simplifier's.
  const DerivedResult p = run(pool.mul({n(3), pw(x, 2)}));
  const std::vector<std::string> names = rules(p.log);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "power_rule");
  EXPECT_EQ(names[1], "constant_multiple_rule");
  EXPECT_EQ(p.value, pw(x, 3));
}

TEST_F(DriverTest, LiouvilleChecksNameTheirCriterion) {
  struct Case {
    ExprId f;
    std::string message;
  };
  const ExprId lin = pool.add({pool.mul({n(2), x}), n(1)});
  const std::vector<Case> cases = {
      {e("1/log(x)"), "integrate: no elementary antiderivative exists: 1/log(x) is the logarithmic integral li, "
                      "which is not elementary (Liouville's theorem)"},
      {pool.pow(log_(lin), n(-3)), "integrate: no elementary antiderivative exists: 1/" + text(log_(lin)) +
                                       " is the logarithmic integral li, which is not elementary (Liouville's "
                                       "theorem)"},
      {e("sin(x)/x"), "integrate: no elementary antiderivative exists: sin(x) divided by a polynomial gives a "
                      "special-function integral (Ei/Si/Ci/Shi/Chi), which is not elementary (Liouville's theorem)"},
      {e("cosh(x)/(x^2 + 1)"), "integrate: no elementary antiderivative exists: cosh(x) divided by a polynomial "
                               "gives a special-function integral (Ei/Si/Ci/Shi/Chi), which is not elementary "
                               "(Liouville's theorem)"},
  };
  for (const Case& c : cases) {
    const IntegrationError err = failure(c.f);
    EXPECT_EQ(err.kind(), IntegrationErrorKind::NonElementary) << text(c.f);
    EXPECT_EQ(err.message(), c.message);
    EXPECT_STREQ(err.code(), "E-INT-004");
  }
  // Two special factors: no finding, the rules' refusal instead.
  const ExprId two = e("sin(x)*cos(x)/x");
  const IntegrationError err = failure(two);
  EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
  EXPECT_STREQ(err.code(), "E-INT-001");
}

// The fault this pins: BigO and Piecewise that hold x were taken for
// constants, and 2·O(x^3) integrated to 2·O(x^3)·x.
TEST_F(DriverTest, NodesHoldingXAreNeverConstants) {
  const ExprId big_o = pool.mul({n(2), pool.big_o(pw(x, 3))});
  const ExprId piecewise = pool.mul({n(3), pool.piecewise({{pool.gt(x, n(0)), x}}, n(0))});
  const ExprId cond_only = pool.mul({n(3), pool.piecewise({{pool.gt(x, n(0)), n(1)}}, n(0))});
  for (ExprId f : {big_o, piecewise, cond_only}) {
    const IntegrationError err = failure(f);
    EXPECT_EQ(err.message(), "integrate: not implemented: unsupported expression node") << text(f);
  }
  // Free of x, they are constants.
  const ExprId y = e("y");
  for (ExprId f : {pool.mul({n(2), pool.big_o(pw(y, 3))}), pool.mul({n(2), pool.forall(x, pool.gt(x, y))})}) {
    const DerivedResult r = run(f);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.steps()[0].rule, "constant_rule") << text(f);
    EXPECT_EQ(r.log.steps()[0].after, pool.mul({f, x})) << text(f);
  }
}

TEST_F(DriverTest, RefusalsComeFromTheRulesWhenNothingElseApplies) {
  EXPECT_EQ(failure(e("tan(x)")).message(), "integrate: not implemented: ∫ tan(x)");
  // A radical of x goes to the algebraic dispatcher now; the rules' own
  // refusal of it stands.
  DerivationLog unused;
  const RuleOutcome by_rules = integrate_by_rules(pool, e("sqrt(x)"), x, unused);
  ASSERT_TRUE(std::holds_alternative<IntegrationError>(by_rules));
  EXPECT_EQ(std::get<IntegrationError>(by_rules).message(),
            "integrate: not implemented: ∫ sqrt(x) — not in the supported Risch subset");
  EXPECT_EQ(failure(e("sin(2*x)")).message(),
            "integrate: not implemented: ∫ sin((x * 2)) — chain rule not implemented");
  EXPECT_EQ(failure(pool.mul({s("x^2 + 1"), e("sin(x)")})).kind(), IntegrationErrorKind::NotImplemented);
  // A sum with a term nothing integrates keeps the rules' refusal of the
  // whole (at its first term they cannot do), not the term's own failure
  // (sin(x)/x alone is NonElementary).
  EXPECT_EQ(failure(e("1/(x^2 + 1) + sin(x)/x")).message(),
            "integrate: not implemented: ∫ (x^2 + 1)^-1 where base or exp is non-trivial");
}

TEST_F(DriverTest, SizeCapsAreIntegrationErrors) {
  // A denominator past the rational cap.
  const ExprId wide = pool.pow(pool.add({pw(x, kMaxRationalIntegrandDegree + 1), n(1)}), n(-1));
  IntegrationError err = failure(wide);
  EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
  EXPECT_NE(err.message().find("above the cap of 1000"), std::string::npos) << err.message();
  // Powers past every cap are refused by their degree as written, before
  // anything is expanded: (x + 1)^(2^31)/x, (x^2 + 1)^10000, and a radical
  // of a polynomial of degree 10^6 (which once took 32 s to refuse).
  const ExprId huge = pool.pow(pool.add({x, n(1)}), pool.integer_i64(int64_t(1) << 31));
  err = failure(pool.mul({huge, pw(x, -1)}));
  EXPECT_EQ(err.message(), "integrate: not implemented: rational integrand whose numerator has degree 2147483648, "
                           "above the cap of 1000");
  err = failure(pool.pow(s("x^2 + 1"), n(10000)));
  EXPECT_EQ(err.message(), "integrate: not implemented: rational integrand whose numerator has degree 20000, "
                           "above the cap of 1000");
  for (const ExprId radical : {pool.func("sqrt", {pool.add({pw(x, 1000000), n(1)})}),
                               pool.pow(pool.add({pw(x, 3000), x}), pool.rational_i32(2, 3))}) {
    err = failure(pool.mul({x, radical}));
    EXPECT_EQ(err.kind(), IntegrationErrorKind::NotImplemented);
    EXPECT_NE(err.message().find("integrand beyond a size cap: a radicand of degree"), std::string::npos)
        << err.message();
    EXPECT_NE(std::string(err.remediation()).find("size cap"), std::string::npos);
  }
}

TEST_F(DriverTest, TheBudgetReachesEveryStage) {
  for (const char* t : {"1/(x^3 - 2)", "(x^3 + x + 1)/(x^2 + 1)^3", "3*x^2 + sin(x)"}) {
    // Each call in a pool of its own: a RootSum binds a fresh symbol, so two
    // answers in one pool differ in its name.
    testing::expect_budget_handed_on([&](Budget* b) {
      ExprPool own;
      SymbolTable own_names;
      const ExprId f = simplify(parse_expr(t, own, own_names), own).value;
      return to_plain(own, integrate(own, f, parse_expr("x", own, own_names), b).value);
    });
  }
}

// Every divisor is asked about at once: the n bases of a chain of n nested
// quotients 1/(1/(... + 2) + 1) share their balls, so the work grows with
// the chain's size, not with its square (a divisor at a time took 7.7 s on
// a chain 999 deep that integrates in 30 ms).
TEST_F(DriverTest, NestedDivisorsAreDecidedInOneWalk) {
  constexpr int kDepth = 400;
  ExprId f = x;
  for (int k = 1; k <= kDepth; ++k) f = pw(pool.add({f, n(k)}), -1);
  Budget budget;
  CurrentBudgetScope scope(&budget);
  const DerivedResult r = integrate(pool, f, x, &budget);
  EXPECT_TRUE(is_antiderivative(f, r.value));
  EXPECT_LT(budget.used(), uint64_t(200) * kDepth);
}

TEST_F(DriverTest, MessagesCapTheTextOfHugeExpressions) {
  // A product whose text is 2^30 bytes: the message stays short.
  ExprId big = pool.add({x, n(1)});
  for (int i = 0; i < 30; ++i) big = pool.mul({big, big});
  const IntegrationError err = failure(pool.mul({big, e("sin(x)"), e("cos(x)")}));
  EXPECT_LT(err.message().size(), kMessageExpressionBytes + 200);
}

}  // namespace
}  // namespace quorvane
