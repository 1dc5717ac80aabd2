// The genus-1 logarithmic part: integrands made by differentiating
// G + c·log(F) for functions F on cubic and quartic curves (each model kind),
// answered by the one-radical integrator under the step "genus1_elliptic_log"
// and checked exactly (the answer's derivative equals the integrand at
// rational points); the integrands it must leave to other methods; and the
// sampling check's refusals.
#include <gtest/gtest.h>

#include <variant>

#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/algebraic/genus1_log.hpp"
#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class Genus1LogTest : public IntegrateTest {
 protected:
  // B·sqrt(P) + A as an integrand.
  ExprId integrand(const char* p, const char* b, const char* a = "0") {
    return pool.add({e(a), pool.mul({e(b), pool.func("sqrt", {e(p)})})});
  }
};

// An integrand A + B·sqrt(P) on a named curve.
struct CurveCase {
  const char* name;
  const char* p;
  const char* b;
  const char* a;
};

// B = P′/(P·(P − 1)) makes B·y the derivative of log((y − 1)/(y + 1)).
constexpr const char* kQuarticRoot = "-x^4/24 + x^3/12 + x^2/24 - x/12 + 1";  // rational root 3
constexpr const char* kQuarticPoint = "2*x^4 - 4*x^3 - 2*x^2 + 4*x + 1";       // point (−5, 41)

TEST_F(Genus1LogTest, ElementaryIntegrandsAreAnsweredOnEveryModelKind) {
  const CurveCase cases[] = {
      // (1/2)·log((y − 1)/(y + 1)): residues ±3/2, a point of order 3.
      {"cubic, torsion of order 3", "x^3 + 1", "3/(2*x*(x^3 + 1))", "0"},
      // y/x + (1/2)·log((y − 1)/(y + 1)): Hermite reduction finds y/x.
      {"cubic with an algebraic part", "x^3 + 1", "(x^3 - 2)/(2*x^2*(x^3 + 1)) + 3/(2*x*(x^3 + 1))", "0"},
      {"cubic with a rational part beside", "x^3 + 1", "3/(2*x*(x^3 + 1))", "1/(x - 2)"},
      // (2/3)·y + (1/3)·log((y − 1)/(y + 1)): the algebraic part sits above
      // infinity, where Hermite reduction does not look.
      {"cubic, algebraic part above infinity", "x^3 + 1", "1/x", "0"},
      {"cubic, algebraic part of degree 4 above infinity", "x^3 + 1", "(x^3 + 1)/x", "0"},
      {"cubic, leading coefficient and x^2 term", "2*x^3 + 3*x^2 + 1",
       "(6*x^2 + 6*x)/((2*x^3 + 3*x^2 + 1)*(2*x^3 + 3*x^2))", "0"},
      {"quartic with a rational root", kQuarticRoot,
       "(-x^3/6 + x^2/4 + x/12 - 1/12)/((-x^4/24 + x^3/12 + x^2/24 - x/12 + 1)*(-x^4/24 + x^3/12 + x^2/24 - x/12))",
       "0"},
      {"quartic with a rational point", kQuarticPoint,
       "(8*x^3 - 12*x^2 - 4*x + 4)/((2*x^4 - 4*x^3 - 2*x^2 + 4*x + 1)*(2*x^4 - 4*x^3 - 2*x^2 + 4*x))", "0"},
      // log(y − x^2)′ on y^2 = x^4 + x + 1: residues above infinity, mapped
      // by their signs.
      {"quartic, residues above infinity", "x^4 + x + 1", "(-3*x^2 - 4*x)/(2*(x^4 + x + 1)*(x + 1))",
       "1/(2*(x + 1))"},
      {"x/sqrt(x^4 + 1)", "x^4 + 1", "x/(x^4 + 1)", "0"},
      // Residues at (0, ±1), the places over the model's own point.
      {"1/(x*sqrt(x^4 + 1))", "x^4 + 1", "1/(x*(x^4 + 1))", "0"},
      // (x^2 + x + 3)^2 + 2 has no root and no point on the search grid: the
      // model goes through a place above infinity.
      {"quartic through a place above infinity", "x^4 + 2*x^3 + 7*x^2 + 6*x + 11",
       "(4*x + 2)/(x^4 + 2*x^3 + 7*x^2 + 6*x + 11)", "0"},
      // Residues ±i at (0, ±i) and above infinity of 1 − x^4: rational on the
      // twist by −1, carried back as arctangents.
      {"1/(x*sqrt(x^3 - 1)), twist by -1", "x^3 - 1", "1/(x*(x^3 - 1))", "0"},
      {"x/sqrt(1 - x^4), twist by -1 above infinity", "1 - x^4", "x/(1 - x^4)", "0"},
      {"twist by -2", "-2*x^3 - 2", "1/(x*(-2*x^3 - 2))", "0"},
      // Residues ±sqrt(2) at (0, ±sqrt(2)): the twist by 2 is real.
      {"twist by 2", "2*x^3 + 2", "1/(x*(2*x^3 + 2))", "0"},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExprId f = integrand(c.p, c.b, c.a);
    const IntegrationAttempt a = algebraic_risch(pool, f, x);
    const auto* done = std::get_if<IntegrationDone>(&a);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->result.log.steps().back().rule, "genus1_elliptic_log");
    EXPECT_EQ(done->result.log.steps().back().before, f);
    EXPECT_TRUE(is_antiderivative(f, done->result.value)) << text(done->result.value);
    // Through the dispatcher as well.
    const IntegrationAttempt via = integrate_algebraic(pool, f, x);
    ASSERT_TRUE(std::holds_alternative<IntegrationDone>(via));
    EXPECT_TRUE(is_antiderivative(f, std::get<IntegrationDone>(via).result.value));
  }
}

TEST_F(Genus1LogTest, NoAnswerWhereTheMethodDoesNotApply) {
  const CurveCase cases[] = {
      {"non-torsion divisor", "x^3 - 2", "1/(x - 3)", "0"},
      {"genus 2", "x^5 + 1", "5/(2*x*(x^5 + 1))", "0"},
      {"repeated root", "x^3 - 3*x + 2", "1/x", "0"},
      {"degree 2", "x^2 + 1", "1/x", "0"},
      // Residues ±2/3 at (0, ±3/2), a point of order 4, so the divisor is
      // torsion; but (1/3)·log F leaves (1/6)·dx/y, a differential of the
      // first kind: the candidate fails the check (the integral is not
      // elementary).
      {"answer rejected by the check", "x^3 - 11/4*x^2 - 3/2*x + 9/4", "1/x", "0"},
      // x^4·y: a pole above infinity that no multiple of y takes away (the
      // second kind is left), so no answer.
      {"second kind above infinity", "x^3 + 1", "x^4", "0"},
      {"first kind", "x^3 + 1", "1/(x^3 + 1)", "0"},
      // Residues 10^12 at (2, ±3), points of order 6: the log argument would
      // hold line factors to powers near 10^12, which no double-precision
      // check can evaluate: no answer, and at once.
      {"huge multiplicities", "x^3 + 1", "3/(2*x*(x^3 + 1))", "1000000000000/(x - 2)"},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(genus1_elliptic_log(pool, qpoly(c.p), {ratfn(c.a), ratfn(c.b)}, x).has_value());
  }
}

TEST_F(Genus1LogTest, TheCallersWorkLimitEndsTheIntegration) {
  // Not read as "no answer": the caller's budget has run out.
  Budget budget(20);
  EXPECT_THROW(genus1_elliptic_log(pool, qpoly("x^3 + 1"), {RatFn(), ratfn("3/(2*x*(x^3 + 1))")}, x, &budget),
               LimitExceeded);
}

TEST_F(Genus1LogTest, AnEmptyDivisorLeavesTheAlgebraicPart) {
  // (y/x)′ on y^2 = x^3 + 1: no residues, n = L = 1, F = 1.
  const std::optional<ExprId> F =
      genus1_elliptic_log(pool, qpoly("x^3 + 1"), {RatFn(), ratfn("(x^3 - 2)/(2*x^2*(x^3 + 1))")}, x);
  ASSERT_TRUE(F.has_value());
  EXPECT_TRUE(is_antiderivative(integrand("x^3 + 1", "(x^3 - 2)/(2*x^2*(x^3 + 1))"), *F)) << text(*F);
}

TEST_F(Genus1LogTest, TheSamplingCheckNeedsTwoPointsAndRejectsPoles) {
  // F = sqrt(P), F′ = (P′/(2P))·y.
  const auto check = [&](const char* p, const char* b, const char* answer) {
    return verify_genus1_log(pool, s(answer), {RatFn(), ratfn(b)}, qpoly(p), x);
  };
  EXPECT_TRUE(check("x^2 + 1", "x/(x^2 + 1)", "sqrt(x^2 + 1)"));
  EXPECT_FALSE(check("x^2 + 1", "2*x/(x^2 + 1)", "sqrt(x^2 + 1)"));
  // 1 − x^2 is positive at 0.3 only: the check goes on where it is
  // positive, and a wrong answer fails there.
  EXPECT_TRUE(check("1 - x^2", "-x/(1 - x^2)", "sqrt(1 - x^2)"));
  EXPECT_FALSE(check("1 - x^2", "-x/(1 - x^2)", "sqrt(1 - x^2) + x^3/1000"));
  // Positive at none of them: only the spread points decide.
  EXPECT_TRUE(check("-x - 10", "-1/(2*(-x - 10))", "sqrt(-x - 10)"));
  EXPECT_FALSE(check("-x - 10", "-1/(2*(-x - 10))", "2*sqrt(-x - 10)"));
  EXPECT_FALSE(check("-x^2 - 1", "x/(x^2 + 1)", "sqrt(-x^2 - 1)"));
  // The expected integrand has a pole at the sample 1.4 (passed over); the
  // answer misses the factor sqrt(x^2 + 1) of its second term elsewhere.
  EXPECT_FALSE(check("x^2 + 1", "x/(x^2 + 1) + 1/(5*x - 7)", "sqrt(x^2 + 1) + log(5*x - 7)/5"));
  // An empty f asks for a constant answer.
  EXPECT_TRUE(verify_genus1_log(pool, s("log(2)"), {}, qpoly("x^2 + 1"), x));
  EXPECT_FALSE(verify_genus1_log(pool, s("x"), {}, qpoly("x^2 + 1"), x));
  EXPECT_FALSE(verify_genus1_log(pool, s("1"), {}, QPoly{}, x));
}

TEST_F(Genus1LogTest, TheCheckHoldsAnswersToTheScaleOfTheIntegrand) {
  // A method that leaves out a term (the first kind, a polynomial A, all of
  // a tiny integrand) must fail at any scale; a right answer passes at any.
  struct Case {
    const char* name;
    const char* p;
    const char* a;
    const char* b;
    const char* answer;
    bool holds;
  };
  const Case cases[] = {
      {"first kind, 10^-6 of it, answered 0", "x^3 - x", "0", "1/(1000000*(x^3 - x))", "0", false},
      {"first kind, 10^-6 of it, on (−1, 0) only", "-x^3 + x", "0", "1/(1000000*(-x^3 + x))", "0", false},
      {"real only beyond 200, answered 0", "x^3 - 200*x^2 + 4*x - 800", "0", "1/((x^2 + 1)*(x - 200)*(x^2 + 4))", "0", false},
      {"sqrt(x^3 - x)/10^6, a false algebraic part", "x^3 - x", "0", "1/1000000", "x*sqrt(x^3 - x)/2500000", false},
      {"a large algebraic part without the x", "x^3 + 1", "1", "15000000*x^2/(x^3 + 1)", "10000000*sqrt(x^3 + 1)", false},
      {"a large algebraic part without atan(x)", "x^3 + 1", "1/(x^2 + 1)", "15000000*x^2/(x^3 + 1)",
       "10000000*sqrt(x^3 + 1)", false},
      {"the whole of the large one", "x^3 + 1", "1", "15000000*x^2/(x^3 + 1)", "x + 10000000*sqrt(x^3 + 1)", true},
      {"the whole of a tiny one", "x^3 + 1", "0", "3*x^2/(2000000000000*(x^3 + 1))", "sqrt(x^3 + 1)/1000000000000",
       true},
      {"a tiny one off by 10^-20 of itself", "x^3 + 1", "0", "3*x^2/(2000000000000*(x^3 + 1))",
       "sqrt(x^3 + 1)*(1/1000000000000 + 1/10^32)", false},
  };
  for (const Case& c : cases) {
    const std::vector<RatFn> f{ratfn(c.a), ratfn(c.b)};
    EXPECT_EQ(verify_genus1_log(pool, s(c.answer), f, qpoly(c.p), x), c.holds) << c.name;
  }
}

TEST_F(Genus1LogTest, AlgebraicPartExpression) {
  const ExprId y = pool.func("sqrt", {e("x^3 + 1")});
  EXPECT_EQ(algebraic_part_expr(pool, {}, y, x), n(0));
  EXPECT_EQ(algebraic_part_expr(pool, {RatFn(), RatFn()}, y, x), n(0));
  const ExprId g = algebraic_part_expr(pool, {ratfn("1/(x + 1)"), ratfn("x")}, y, x);
  EXPECT_EQ(s(text(g).c_str()), s("1/(x + 1) + x*sqrt(x^3 + 1)"));
}

}  // namespace
}  // namespace quorvane
