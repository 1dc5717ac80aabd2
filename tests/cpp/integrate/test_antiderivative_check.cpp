// The one antiderivative check: its double evaluation, and the points it
// picks for every method (its own abscissae, the spread over a polynomial
// radicand's real intervals, the grid while too few were compared), each
// shown by an integrand real only where one kind of point reaches; doubles
// against balls; the budget.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/integrate/antiderivative_check.hpp"
#include "core/kernel/subs.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using AntiderivativeCheckTest = testing::IntegrateTest;

TEST_F(AntiderivativeCheckTest, DoubleEvaluationAtAPoint) {
  EXPECT_DOUBLE_EQ(*numeric_eval_at(pool, e("x^2 + 1/2"), x, 3.0), 9.5);
  EXPECT_NEAR(*numeric_eval_at(pool, e("sin(x)*exp(x)"), x, 0.7), std::sin(0.7) * std::exp(0.7), 1e-15);
  // cbrt is the real cube root, negative for a negative radicand.
  EXPECT_DOUBLE_EQ(*numeric_eval_at(pool, call("cbrt", x), x, -8.0), -2.0);
  // Another symbol has no value; NaN is a value.
  EXPECT_FALSE(numeric_eval_at(pool, e("x + y"), x, 1.0));
  EXPECT_TRUE(std::isnan(*numeric_eval_at(pool, e("log(x)"), x, -1.0)));
}

// Each row's integrand is real only where one kind of the check's points
// lies: a right answer passes, the same answer off by a constant slope
// fails, and where no point lies nothing is accepted.
TEST_F(AntiderivativeCheckTest, EveryMethodGetsTheChecksOwnPoints) {
  struct Case {
    const char* where;
    const char* F;
    const char* f;
    const char* radicand;  // empty: none
    bool accepted;
  };
  const Case cases[] = {
      {"own abscissae, both signs", "x^3/3 + sin(x)", "x^2 + cos(x)", "", true},
      {"own abscissae: a wrong answer", "x^3/3 + sin(x) + x/1000", "x^2 + cos(x)", "", false},
      {"own abscissae: wrong only for x < 0", "x^2/2 + (x - abs(x))/2", "x", "", false},
      {"the grid past 9.3", "(x - 40)*log(x - 40) - x", "log(x - 40)", "", true},
      {"the grid past 9.3: off by 1", "(x - 40)*log(x - 40)", "log(x - 40)", "", false},
      {"past the grid, no radicand", "(x - 70)*log(x - 70) - x", "log(x - 70)", "", false},
      {"spread over (100, 101)", "asin(2*x - 201)", "1/sqrt(-x^2 + 201*x - 10100)", "-x^2 + 201*x - 10100", true},
      {"spread over (100, 101): off", "asin(2*x - 201) + x", "1/sqrt(-x^2 + 201*x - 10100)",
       "-x^2 + 201*x - 10100", false},
  };
  for (const Case& c : cases) {
    AntiderivativeCheck how;
    if (*c.radicand != '\0') how.radicand = e(c.radicand);
    how.least_points = 3;
    EXPECT_EQ(check_antiderivative(pool, e(c.F), e(c.f), x, how), c.accepted) << c.where;
  }
}

// The radicand's floor passes the check's own points over near its zeros,
// never the spread ones; too few points compared is no acceptance.
TEST_F(AntiderivativeCheckTest, FloorsAndLeastPoints) {
  const ExprId F = e("asin(2*x - 1)"), f = e("1/sqrt(x - x^2)");
  AntiderivativeCheck how;
  how.radicand = e("x - x^2");
  how.least_points = 3;
  EXPECT_TRUE(check_antiderivative(pool, F, f, x, how));
  // Above every value of x − x² on (0, 1): only the spread points are left.
  how.radicand_floor = 1.0;
  EXPECT_TRUE(check_antiderivative(pool, F, f, x, how));
  how.least_points = 100;
  EXPECT_FALSE(check_antiderivative(pool, F, f, x, how));
}

// In doubles a gap of 1e-12 of the scale is rounding; in balls any
// enclosure of F′ − f without zero is a proven difference.
TEST_F(AntiderivativeCheckTest, BallsProveWhatDoublesCannotSee) {
  const ExprId f = e("exp(x)");
  const ExprId close = e("exp(x)*(1 + 1/10000000000000)");
  AntiderivativeCheck how;
  EXPECT_TRUE(check_antiderivative(pool, close, f, x, how));
  how.ball_precisions = {256};
  EXPECT_FALSE(check_antiderivative(pool, close, f, x, how));
  EXPECT_TRUE(check_antiderivative(pool, f, f, x, how));
}

// An answer F of f over a radicand, and whether the check accepts it.
struct RadicandCase {
  const char* F;
  const char* f;
  const char* radicand;
  bool accepted;
};

// In balls the spread over the radicand's intervals comes first and the own
// abscissae are only a fallback: an answer wrong on one interval alone
// (x < −1 of x² − 1, or the short stretch (100, 101)) is still refused.
TEST_F(AntiderivativeCheckTest, InBallsTheSpreadReachesEveryInterval) {
  const RadicandCase cases[] = {
      {"sqrt(x^2 - 1)", "x/sqrt(x^2 - 1)", "x^2 - 1", true},
      {"sqrt(x^2 - 1) + sqrt(x^2)^3/3", "x/sqrt(x^2 - 1) + x*sqrt(x^2)", "x^2 - 1", true},
      {"sqrt(x^2 - 1) + x - sqrt(x^2)", "x/sqrt(x^2 - 1)", "x^2 - 1", false},
      {"sqrt(x^2 - 1) + x + sqrt(x^2)", "x/sqrt(x^2 - 1)", "x^2 - 1", false},
      {"asin(2*x - 201)", "1/sqrt(-x^2 + 201*x - 10100)", "-x^2 + 201*x - 10100", true},
      {"asin(2*x - 201) + x/10^9", "1/sqrt(-x^2 + 201*x - 10100)", "-x^2 + 201*x - 10100", false},
  };
  for (const RadicandCase& c : cases) {
    AntiderivativeCheck how;
    how.radicand = e(c.radicand);
    how.ball_precisions = {256};
    how.least_points = 3;
    EXPECT_EQ(check_antiderivative(pool, e(c.F), e(c.f), x, how), c.accepted) << c.F;
  }
}

// A point where doubles cancel is judged again in balls before it rejects.
// The radicand 1 − 2x² spreads a point halfway between its roots ±1/√2,
// about 1e−17 in doubles rather than 0: there √P is 1 exactly, and a right
// answer with (√P − 1)/x has a derivative whose doubles are no value near
// the integrand's. The same answer with a missing term is still refused.
TEST_F(AntiderivativeCheckTest, PointsWhereDoublesCancelAreJudgedInBalls) {
  struct Case {
    const char* F;
    bool accepted;
  };
  // f, written without the cancellation: (√P − 1)/x is −2x/(1 + √P).
  const ExprId f = e("-2/(1 + sqrt(1 - 2*x^2)) - 4*x^2/(sqrt(1 - 2*x^2)*(1 + sqrt(1 - 2*x^2))^2)");
  const Case cases[] = {
      {"(sqrt(1 - 2*x^2) - 1)/x", true},
      {"(sqrt(1 - 2*x^2) - 1)/x + 3*atan((sqrt(1 - 2*x^2) - 1)/x)", false},
      {"(sqrt(1 - 2*x^2) - 1)/x + x/1000", false},
  };
  for (const Case& c : cases) {
    AntiderivativeCheck how;
    how.radicand = e("1 - 2*x^2");
    how.radicand_floor = 1e-6;
    EXPECT_EQ(check_antiderivative(pool, e(c.F), f, x, how), c.accepted) << c.F;
  }
}

// Beside a double root of the radicand, or a near-double one doubles cannot
// tell from one, a point doubles cannot judge is judged in balls, never
// held against the answer: there x + sqrt(x² − 10^-12) is 0 in doubles at
// x = −120 (F′ a NaN of 0/0 at the point and its neighbours), and the
// expanded (3x − 3)² ± 10^-14 rounds to a square, so doubles place spread
// points inside its tiny gap and lose every digit of f near x = 1. Answers
// with a term too many are still refused there.
TEST_F(AntiderivativeCheckTest, NearDoubleRootsAreJudgedInBalls) {
  const RadicandCase cases[] = {
      {"log(x + sqrt(x^2 - 1/10^12))", "1/sqrt(x^2 - 1/10^12)", "x^2 - 1/10^12", true},
      {"log(x + sqrt(x^2 - 1/10^12)) + x/10^6", "1/sqrt(x^2 - 1/10^12)", "x^2 - 1/10^12", false},
      {"log(x + sqrt(x^2 - 1/10^12)) + 1/(x - 1/2)", "1/sqrt(x^2 - 1/10^12)", "x^2 - 1/10^12", false},
      {"log(3*x - 3 + sqrt(9*x^2 - 18*x + 9 + 1/10^14))/3", "1/sqrt(9*x^2 - 18*x + 9 + 1/10^14)",
       "9*x^2 - 18*x + 9 + 1/10^14", true},
      {"log(3*x - 3 + sqrt(9*x^2 - 18*x + 9 + 1/10^14))/3 + x/10^5", "1/sqrt(9*x^2 - 18*x + 9 + 1/10^14)",
       "9*x^2 - 18*x + 9 + 1/10^14", false},
      // Right for x > 1 only (F′ = −f below): f is 10^7 beside x = 1, which
      // must not make the gap of 2·|f| elsewhere look small.
      {"log(3*x - 3 + 3*sqrt(9*x^2 - 18*x + 9 + 1/10^14))/3", "1/sqrt(9*x^2 - 18*x + 9 + 1/10^14)",
       "9*x^2 - 18*x + 9 + 1/10^14", false},
      {"log(3*x - 3 + sqrt(9*x^2 - 18*x + 9 - 1/10^14))/3", "1/sqrt(9*x^2 - 18*x + 9 - 1/10^14)",
       "9*x^2 - 18*x + 9 - 1/10^14", true},
  };
  for (const RadicandCase& c : cases) {
    AntiderivativeCheck how;
    how.radicand = e(c.radicand);
    how.radicand_floor = 1e-6;
    EXPECT_EQ(check_antiderivative(pool, e(c.F), e(c.f), x, how), c.accepted) << c.F;
  }
}

// A point is passed over only where f has no value there; where doubles
// give f a value that balls cannot enclose (sign, round, the real cube
// root), the point is judged by doubles and its neighbours, never dropped.
// F′ without a value where f has one (the principal power of a negative
// radicand) is no agreement, nor is a radicand's floor one below zero when
// the root is real there. c stands for cbrt(exp(x) − 2) and r for cbrt(x),
// q and p for the principal powers (exp(x) − 2)^(1/3) and x^(1/3), z for
// 0·round(x) as written.
TEST_F(AntiderivativeCheckTest, APointIsPassedOverOnlyWhereTheIntegrandHasNoValue) {
  struct Case {
    const char* F;
    const char* f;
    const char* radicand;  // empty: none
    bool accepted;
  };
  const Case cases[] = {
      {"x^2/2", "x*sign(x)", "", false},
      {"-x^2/2", "x*sign(x)", "", false},
      {"x*sqrt(x^2)/2", "x*sign(x)", "", true},
      {"x^2/2 + (x - sqrt(x^2))/2", "x + z", "", false},
      {"x^2/2", "x + z", "", true},
      {"(-3/2 + 3/4*exp(x))*q", "exp(x)*c", "", false},
      {"3/4*(exp(x) - 2)*c", "exp(x)*c", "", true},
      {"3/4*p^4", "r", "", false},
      {"3/4*p^4", "r", "x", false},
      {"3/4*x*r", "r", "", true},
      {"3/4*x*r", "r", "x", true},
      {"3/4*x*r + x/10^5", "r", "x", false},
      // The principal power stays right where its integrand has a value.
      {"3/4*p^4", "p", "x", true},
  };
  const SubstitutionMap roots{{e("c"), call("cbrt", e("exp(x) - 2"))},
                              {e("r"), call("cbrt", x)},
                              {e("q"), pool.pow(e("exp(x) - 2"), pool.rational_i32(1, 3))},
                              {e("p"), pool.pow(x, pool.rational_i32(1, 3))},
                              {e("z"), pool.mul({n(0), e("round(x)")})}};
  for (const Case& c : cases) {
    AntiderivativeCheck how;
    if (*c.radicand != '\0') {
      how.radicand = e(c.radicand);
      how.radicand_floor = 1e-6;
    }
    const ExprId F = substitute(pool, s(c.F), roots), f = substitute(pool, s(c.f), roots);
    EXPECT_EQ(check_antiderivative(pool, F, f, x, how), c.accepted) << c.F << " for " << c.f;
  }
}

// The derivative of the real cube root y = cbrt(g) is g′/(3·y²), real for
// every real g ≠ 0: at x = −8, (3/4·x·cbrt(x))′ = cbrt(x) = −2.
TEST_F(AntiderivativeCheckTest, TheDerivativeOfARealCubeRoot) {
  const ExprId r = call("cbrt", x);
  const std::optional<ExprId> d = simplified_derivative(pool, pool.mul({e("3/4*x"), r}), x, nullptr);
  ASSERT_TRUE(d);
  EXPECT_NEAR(*numeric_eval_at(pool, *d, x, -8.0), -2.0, 1e-14);
  const std::optional<ExprId> nested =
      simplified_derivative(pool, call("cbrt", pool.add({e("x^2"), call("cbrt", x)})), x, nullptr);
  ASSERT_TRUE(nested);
  // (x² + cbrt(x))′/(3·cbrt(x² + cbrt(x))²) at x = −8: (−16 + 1/12)/(3·cbrt(62)²).
  EXPECT_NEAR(*numeric_eval_at(pool, *nested, x, -8.0), (-16.0 + 1.0 / 12.0) / (3.0 * std::cbrt(62.0 * 62.0)),
              1e-14);
}

// The comparisons in balls charge the budget they are given: an integrand
// of a few hundred nodes, judged in balls at every point, exhausts a limit
// the doubles and the derivative stay far below.
TEST_F(AntiderivativeCheckTest, TheBallsChargeTheBudget) {
  std::string heavy = "exp(x) + (x - x)*(sin(x)";
  for (int k = 2; k <= 200; ++k) heavy += " + sin(x + " + std::to_string(k) + ")";
  heavy += ")";
  AntiderivativeCheck how;
  how.ball_precisions = {128};
  EXPECT_TRUE(check_antiderivative(pool, e("exp(x)"), e(heavy.c_str()), x, how));
  Budget small(5000);
  EXPECT_THROW(check_antiderivative(pool, e("exp(x)"), e(heavy.c_str()), x, how, &small), LimitExceeded);
}

TEST_F(AntiderivativeCheckTest, AnExhaustedBudgetPropagates) {
  Budget small(3);
  EXPECT_THROW(check_antiderivative(pool, e("x^3/3 + sin(x)"), e("x^2 + cos(x)"), x, AntiderivativeCheck{}, &small),
               LimitExceeded);
  Budget current(3);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW(check_antiderivative(pool, e("x^3/3 + sin(x)"), e("x^2 + cos(x)"), x, AntiderivativeCheck{}),
               LimitExceeded);
}

}  // namespace
}  // namespace quorvane
