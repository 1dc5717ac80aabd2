// The exponential Risch equation v' + k·η'·v = r over a logarithm, one square
// root, one higher radical and two square roots: coefficients made from a
// known v (r = v' + k·η'·v) must give back an antiderivative v·exp(η)^k,
// checked by differentiation against r·exp(η)^k at sample points; known
// non-elementary coefficients must be decided so; shapes a route does not
// hold must pass to the next one.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/exp_rde_routes.hpp"
#include "core/kernel/search.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class ExpRdeRoutesTest : public IntegrateTest {
 protected:
  ExprId q(int a, int b) { return pool.rational_i32(a, b); }
  ExprId rt(ExprId u, int a, int b) { return pool.pow(u, q(a, b)); }

  ExpRdeTerm term(ExprId r, const char* eta = "x", int64_t k = 1) {
    const ExprId eta_id = e(eta);
    const ExprId d = simplify(diff(eta_id, x, pool).value, pool).value;
    return ExpRdeTerm{r, r, k, *expr_to_qpoly(pool, d, x), d, eta_id, x};
  }
  ExprId theta_k(const char* eta, int64_t k) { return pool.func("exp", {pool.mul({n(k), e(eta)})}); }

  // r = v' + k·η'·v, so v·exp(η)^k is an antiderivative of r·exp(η)^k.
  // Expanded when asked: a polynomial in a logarithm is read term by term.
  ExprId coefficient_of(ExprId v, const char* eta = "x", int64_t k = 1, bool expanded = false) {
    const ExprId dv = diff(v, x, pool).value;
    const ExprId f = pool.mul({n(k), diff(e(eta), x, pool).value});
    const ExprId r = pool.add({dv, pool.mul({f, v})});
    return (expanded ? simplify_expanded(r, pool) : simplify(r, pool)).value;
  }

  ::testing::AssertionResult solves(ExpRdeOutcome out, ExprId r, const char* step, const char* eta = "x",
                                    int64_t k = 1) {
    if (const auto* err = std::get_if<IntegrationError>(&out)) {
      return ::testing::AssertionFailure() << "error " << err->what() << " for " << text(r);
    }
    if (std::holds_alternative<ExpRdeNotApplicable>(out)) {
      return ::testing::AssertionFailure() << "not applicable to " << text(r);
    }
    const auto& answer = std::get<ExpRdeAnswer>(out);
    if (std::string(answer.step) != step) return ::testing::AssertionFailure() << "step " << answer.step;
    const ExprId th = theta_k(eta, k);
    return is_antiderivative(pool.mul({r, th}), pool.mul({answer.v, th}));
  }

  static ::testing::AssertionResult fails_with(const ExpRdeOutcome& out, IntegrationErrorKind kind, const std::string& text) {
    const auto* err = std::get_if<IntegrationError>(&out);
    if (err == nullptr) return ::testing::AssertionFailure() << "no error";
    if (err->kind() != kind) return ::testing::AssertionFailure() << "another kind: " << err->what();
    if (std::string(err->what()).find(text) == std::string::npos) {
      return ::testing::AssertionFailure() << "message " << err->what();
    }
    return ::testing::AssertionSuccess();
  }
};

// --- number fields ------------------------------------------------------------

TEST_F(ExpRdeRoutesTest, AlgebraicNumbersGiveANumberFieldOfCoefficients) {
  const ExprId s2 = pool.func("sqrt", {n(2)});
  const ExprId s3 = pool.func("sqrt", {n(3)});
  const ExprId s8 = pool.func("sqrt", {n(8)});
  const ExprId c2 = pool.pow(n(2), q(1, 3));
  const ExprId f4 = pool.pow(n(4), q(1, 4));
  struct Case {
    ExprId r;
    const char* step;
  };
  const Case cases[] = {
      {pool.add({x, s2}), "risch_exp_rde_algebraic"},
      {coefficient_of(pool.pow(pool.add({x, s2}), n(-1))), "risch_exp_rde_algebraic_rational"},
      {pool.add({x, s2, s3}), "risch_exp_rde_algebraic_ext"},
      {pool.add({x, c2}), "risch_exp_rde_algebraic_ext"},
      {coefficient_of(pool.mul({pool.add({x, c2}), pool.pow(pool.add({x, pool.pow(c2, n(2))}), n(-1))})),
       "risch_exp_rde_algebraic_rational_ext"},
      // √8 = 2·√2 and 4^(1/4) = √2: fields of degree 2, not the reducible quartics.
      {pool.add({pool.mul({x, s8}), s2}), "risch_exp_rde_algebraic_ext"},
      {coefficient_of(pool.mul({pool.add({x, s8}), pool.pow(pool.add({x, s2}), n(-2))})),
       "risch_exp_rde_algebraic_rational_ext"},
      {pool.add({pool.mul({x, f4}), pool.pow(f4, n(3))}), "risch_exp_rde_algebraic_ext"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(solves(exp_rde_number_field(pool, term(c.r)), c.r, c.step)) << text(c.r);
  }
  const ExprId r = pool.pow(pool.add({x, s2}), n(-1));
  EXPECT_TRUE(fails_with(exp_rde_number_field(pool, term(r)), IntegrationErrorKind::NonElementary,
                         "the Risch DE v'(x) + 1·(1(x))·v(x) = " + text(r) +
                             "(x) has no rational solution;\nthe integrand ∫ " + text(r) +
                             " · exp(η)^1 dx is not an elementary function\n(η = x)"));
  // No algebraic number, or numbers of no supported field.
  for (ExprId other : {e("x + 1"), pool.add({x, s2, pool.pow(n(2), q(1, 3))}), e("x + sqrt(x)")}) {
    EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_number_field(pool, term(other)))) << text(other);
  }
}

// --- a polynomial in one logarithm ----------------------------------------

TEST_F(ExpRdeRoutesTest, PolynomialsInALogarithmDescendFromTheTopPower) {
  struct Case {
    const char* v;
    const char* eta;
    int64_t k;
  };
  const Case cases[] = {
      {"x*log(x)", "x", 1},
      {"log(x)^2/x + log(x)", "x", 1},
      {"(x^2 + 1)*log(x + 1)^3 - log(x + 1)", "x", -2},
      {"log(x^2 + 1)^2 * x", "x^2", 1},
  };
  for (const Case& c : cases) {
    const ExprId r = coefficient_of(e(c.v), c.eta, c.k, true);
    EXPECT_TRUE(solves(exp_rde_poly_in_log(pool, term(r, c.eta, c.k)), r, "risch_exp_poly_in_log", c.eta, c.k))
        << c.v;
  }
}

TEST_F(ExpRdeRoutesTest, TheLogarithmRouteDecidesOnceItHasReadTheCoefficient) {
  EXPECT_TRUE(fails_with(exp_rde_poly_in_log(pool, term(e("log(x)"))), IntegrationErrorKind::NonElementary,
                         "poly-in-log RDE: no rational solution at degree 0 for ∫ log(x) · exp(η)^1 dx"));
  EXPECT_TRUE(fails_with(exp_rde_poly_in_log(pool, term(e("log(x) + sqrt(x)"))), IntegrationErrorKind::NotImplemented,
                         "poly-in-log RDE: coefficient of θ^0 is not rational in x"));
  for (const char* other : {"log(x)*log(x + 1)", "log(x)*exp(x^2)", "x^2 + 1", "log(x + sqrt(x))"}) {
    EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_poly_in_log(pool, term(e(other))))) << other;
  }
}

// --- one square root --------------------------------------------------------

TEST_F(ExpRdeRoutesTest, ASquareRootSplitsIntoTwoRationalEquations) {
  const ExprId sx = pool.func("sqrt", {x});
  const ExprId r = pool.add({x, sx, pool.pow(pool.mul({n(2), sx}), n(-1))});
  const ExpRdeOutcome out = exp_rde_sqrt(pool, term(r));
  EXPECT_TRUE(solves(out, r, "risch_exp_sqrt_poly"));
  for (const char* v : {"(x^2 + 1)*sqrt(x^2 + 1)/x", "sqrt(x + 2) + 1/(x + 2)", "x^3*sqrt(2*x^2 - 1)"}) {
    const ExprId c = coefficient_of(e(v), "x^2", 1);
    EXPECT_TRUE(solves(exp_rde_sqrt(pool, term(c, "x^2")), c, "risch_exp_sqrt_poly", "x^2")) << v;
  }
  EXPECT_TRUE(fails_with(exp_rde_sqrt(pool, term(sx)), IntegrationErrorKind::NonElementary,
                         "the Risch DE over ℚ(x)(√(x)) for ∫ sqrt(x) · exp(η)^1 dx has no rational solution"));
}

// A coefficient whose only square root of P is a power P^(m/2): the answer
// multiplies by sqrt(P), never by the power read as √P.
TEST_F(ExpRdeRoutesTest, APowerOfTheRadicandIsNeverTakenForItsSquareRoot) {
  const ExprId u = e("x + 1");
  // v = (x+1)^(5/2) = (x+1)²·√(x+1): r = (5/2)(x+1)^(3/2) + (x+1)^(5/2).
  const ExprId r = pool.add({pool.mul({q(5, 2), rt(u, 3, 2)}), rt(u, 5, 2)});
  const ExpRdeOutcome out = exp_rde_sqrt(pool, term(r));
  ASSERT_TRUE(solves(out, r, "risch_exp_sqrt_poly"));
  const ExprId root = pool.func("sqrt", {u});
  EXPECT_TRUE(search_dag(pool, std::get<ExpRdeAnswer>(out).v,
                         [&](ExprId id, const ExprNode&) { return id == root ? SearchAnswer::Found : SearchAnswer::Look; }));
}

// √(x²) is ±x: no verdict rests on it, an answer still may. 1/x − √(x²)/x²
// is 0 for x > 0, though neither part alone has an elementary integral.
TEST_F(ExpRdeRoutesTest, ASquareRadicandGivesAnswersButNoVerdict) {
  const ExprId s = pool.func("sqrt", {e("x^2")});
  const ExprId cancelling = pool.add({e("1/x"), pool.mul({n(-1), s, pool.pow(x, n(-2))})});
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_sqrt(pool, term(cancelling))));
  const ExprId r = coefficient_of(pool.mul({s, e("x + 1")}));
  EXPECT_TRUE(solves(exp_rde_sqrt(pool, term(r)), r, "risch_exp_sqrt_poly"));
}

// --- a radical of index three or more ---------------------------------------

TEST_F(ExpRdeRoutesTest, AHigherRadicalSplitsAlongItsPowers) {
  const ExprId u = e("x^2 + 1");
  const ExprId vs[] = {
      pool.mul({x, rt(e("x^2 + 3"), 1, 3)}),
      pool.add({rt(u, 2, 5), pool.mul({x, rt(u, 1, 5)}), e("1/(x - 1)")}),
      pool.mul({rt(e("x + 3"), -1, 4), e("x^2")}),
  };
  for (ExprId v : vs) {
    const ExprId r = coefficient_of(v, "x", -1);
    EXPECT_TRUE(solves(exp_rde_radical(pool, term(r, "x", -1)), r, "risch_exp_radical_poly", "x", -1)) << text(v);
  }
  EXPECT_TRUE(fails_with(exp_rde_radical(pool, term(rt(x, 1, 3))), IntegrationErrorKind::NonElementary,
                         "the Risch DE over ℚ(x)(x^(1/3)) for ∫ x^(1/3) · exp(η)^1 dx has no rational solution"));
  // x² is not squarefree, and square roots belong to the square-root route.
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_radical(pool, term(rt(e("x^2"), 1, 3)))));
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_radical(pool, term(pool.func("sqrt", {x})))));
}

// --- two square roots ---------------------------------------------------------

TEST_F(ExpRdeRoutesTest, TwoSquareRootsSplitAlongTheirProducts) {
  for (const char* v : {"x*sqrt(x) + sqrt(x + 1)", "sqrt(x)*sqrt(x + 1)/(x + 2)", "sqrt(x^2 + 1) - x*sqrt(x + 3)"}) {
    const ExprId r = coefficient_of(e(v));
    EXPECT_TRUE(solves(exp_rde_compositum(pool, term(r)), r, "risch_exp_compositum_poly")) << v;
  }
  EXPECT_TRUE(fails_with(exp_rde_compositum(pool, term(e("sqrt(x) + sqrt(x + 1)"))), IntegrationErrorKind::NonElementary,
                         "the coupled Risch DE over ℚ(x)(√p+√q) for ∫"));
  // Only two distinct radicands make the route.
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(exp_rde_compositum(pool, term(e("sqrt(x) + x")))));
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(
      exp_rde_compositum(pool, term(e("sqrt(x) + sqrt(x + 1) + sqrt(x + 2)")))));
}

// √x and √(4x) are one square root: √(4x) = 2·√x, and √(12 − 4x) = 2·√(3 − x),
// not −2·√(3 − x).
TEST_F(ExpRdeRoutesTest, SquareRootsWhoseProductIsASquareAreOne) {
  for (const char* v : {"sqrt(4*x)*x + sqrt(x)/(x + 1)", "sqrt(12 - 4*x)*x + sqrt(3 - x)/(x + 1)",
                        "sqrt(8 - 2*x^2)/(x + 3) + x*sqrt(2 - x^2/2)"}) {
    const ExprId r = coefficient_of(e(v));
    EXPECT_TRUE(solves(exp_rde_compositum(pool, term(r)), r, "risch_exp_compositum_poly")) << v;
  }
  EXPECT_TRUE(fails_with(exp_rde_compositum(pool, term(e("sqrt(4*x) + sqrt(x)"))), IntegrationErrorKind::NonElementary,
                         "the coupled Risch DE"));
}

TEST_F(ExpRdeRoutesTest, TheRoutesAreTriedInOrder) {
  // log(x) + sqrt(x) is read by the logarithm route, which decides.
  EXPECT_TRUE(fails_with(exp_rde_coefficient_routes(pool, term(e("log(x) + sqrt(x)"))), IntegrationErrorKind::NotImplemented,
                         "poly-in-log"));
  const ExprId r = coefficient_of(e("x*sqrt(x) + sqrt(x + 1)"));
  EXPECT_TRUE(solves(exp_rde_coefficient_routes(pool, term(r)), r, "risch_exp_compositum_poly"));
  // cbrt(x²) fits no route.
  EXPECT_TRUE(std::holds_alternative<ExpRdeNotApplicable>(
      exp_rde_coefficient_routes(pool, term(pool.func("cbrt", {e("x^2")})))));
}

}  // namespace
}  // namespace quorvane
