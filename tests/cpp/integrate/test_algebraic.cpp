// Algebraic-function integration: the expression queries, the one-radical
// split, the sampling check, and a table of integrands forcing each method
// of the dispatcher, every answer's derivative checked against the integrand
// (and the closed forms' answers real where the integrand is).
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "core/integrate/algebraic/parametrize.hpp"
#include "core/integrate/algebraic/radical_queries.hpp"
#include "core/integrate/algebraic/simple_radical.hpp"
#include "core/integrate/algebraic/sqrt_closed_forms.hpp"
#include "core/integrate/integrate.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/subs.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class AlgebraicTest : public IntegrateTest {
 protected:
  ExprId r(int a, int b) { return pool.rational_i32(a, b); }
  ExprId root(ExprId base, int a, int b) { return pool.pow(base, r(a, b)); }
  ExprId sqrt_(ExprId a) { return pool.func("sqrt", {a}); }
  ExprId inv(ExprId a) { return pool.pow(a, n(-1)); }

  // The last step of a Done outcome; "" (with a test failure) otherwise.
  std::string last_step(const IntegrationAttempt& a) {
    const auto* done = std::get_if<IntegrationDone>(&a);
    if (done == nullptr || done->result.log.empty()) {
      ADD_FAILURE() << "no answer";
      return "";
    }
    return done->result.log.steps().back().rule;
  }
  ::testing::AssertionResult odd_root_antiderivative(ExprId f, ExprId F);
  const IntegrationError* error_of(const IntegrationAttempt& a) {
    const auto* failed = std::get_if<IntegrationFailed>(&a);
    return failed == nullptr ? nullptr : &failed->error;
  }
};

// F′ = f at points where every radicand is positive (the fixture's balls
// do not take principal roots of negative numbers): 512-bit balls.
::testing::AssertionResult AlgebraicTest::odd_root_antiderivative(ExprId f, ExprId F) {
  const ExprId dF = diff(F, x, pool).value;
  for (const auto& [num, den] : {std::pair{1, 3}, {5, 7}, {7, 2}, {13, 9}}) {
    BallEvaluator balls(512);
    balls.bind(x, ArbBall::from_rational(BigRat(BigInt(num), BigInt(den)), 512));
    const std::optional<ArbBall> want = balls.eval(f, pool);
    const std::optional<ArbBall> have = balls.eval(dF, pool);
    if (!want || !have) return ::testing::AssertionFailure() << "no value at " << num << "/" << den;
    const ArbBall gap = ArbBall::sub(have->clone(), want->clone());
    if (!gap.contains_zero() || gap.rad_f64() > 0x1p-400) {
      return ::testing::AssertionFailure() << text(dF) << " differs from " << text(f) << " at " << num << "/" << den;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(AlgebraicTest, QueriesReadNumbersDegreesAndIntegerCoefficients) {
  EXPECT_TRUE(is_zero_number(pool, n(0)));
  EXPECT_TRUE(is_zero_number(pool, pool.rational(BigInt(0), BigInt(1))));
  EXPECT_FALSE(is_zero_number(pool, pool.add({n(1), n(-1)})));  // nothing is simplified
  EXPECT_EQ(integer_node_value(pool, pool.integer(*BigInt::from_string("-9223372036854775808"))),
            std::optional<int64_t>(INT64_MIN));
  EXPECT_FALSE(integer_node_value(pool, pool.integer(*BigInt::from_string("9223372036854775808"))));

  struct Degree {
    ExprId e;
    std::optional<uint32_t> degree;
  };
  for (const Degree& c : {Degree{e("x*x*x"), 3}, Degree{e("2*x^2 + x"), 2}, Degree{n(7), 0},
                          Degree{e("x^(-1)"), std::nullopt}, Degree{e("sin(x)"), std::nullopt},
                          Degree{e("(x + 1)^2"), std::nullopt}, Degree{e("x^3 - x^3"), 3}}) {
    EXPECT_EQ(polynomial_degree_in(pool, c.e, x), c.degree) << text(c.e);
  }
  // A product of 2^31 and 2^31 overflows 32 bits.
  EXPECT_FALSE(polynomial_degree_in(pool, pool.mul({pw(x, int64_t(1) << 31), pw(e("x"), (int64_t(1) << 31) + 1)}), x));

  EXPECT_EQ(integer_coefficients_in(pool, e("(x + 1)^2"), x), (std::vector<BigInt>{BigInt(1), BigInt(2), BigInt(1)}));
  EXPECT_FALSE(integer_coefficients_in(pool, pool.mul({x, r(1, 2)}), x));
  EXPECT_EQ(integer_coefficients_in(pool, n(0), x), std::vector<BigInt>{});
  EXPECT_FALSE(linear_integer_coefficients(pool, n(3), x));
  const std::optional<LinearCoefficients> lin = linear_integer_coefficients(pool, e("2*x + 5"), x);
  ASSERT_TRUE(lin);
  EXPECT_EQ(lin->a, n(2));
  EXPECT_EQ(lin->b, n(5));
  const std::optional<QuadraticCoefficients> quad = quadratic_integer_coefficients(pool, e("x*(x - 1)*3"), x);
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->a, n(3));
  EXPECT_EQ(quad->b, n(-3));
  EXPECT_EQ(quad->c, n(0));
}

TEST_F(AlgebraicTest, TheSplitIsExactPairArithmetic) {
  const ExprId g = e("sqrt(x^2 + 1)");
  const ExprId P = e("x^2 + 1");
  // Every split recombines to the expression: A + B·g − e vanishes.
  for (const char* text_ : {"sqrt(x^2 + 1)^2", "sqrt(x^2 + 1)^3 * x", "1/(x + sqrt(x^2 + 1))",
                            "5", ""}) {
    // The parser writes −3 as a product: the power is built here.
    const ExprId f = *text_ != 0 ? e(text_) : pool.add({pw(e("x + 2*sqrt(x^2 + 1)"), -3), x});
    const auto split = split_sqrt_part(pool, f, g, P);
    ASSERT_TRUE(split) << text_ << " " << text(f);
    const ExprId back = pool.add({split->first, pool.mul({split->second, g}), pool.mul({n(-1), f})});
    for (double a : {0.3, 1.7, -2.2}) {
      const std::optional<double> v = eval_expr(back, EvalBindings{{x, a}}, pool);
      ASSERT_TRUE(v) << text_;
      EXPECT_NEAR(*v, 0.0, 1e-9) << text_ << " at " << a;
    }
  }
  // g under another function or a non-integer power has no split.
  EXPECT_FALSE(split_sqrt_part(pool, e("sin(sqrt(x^2 + 1))"), g, P));
  EXPECT_FALSE(split_sqrt_part(pool, pool.pow(g, r(1, 3)), g, P));
  // The pair power of (0, 1) to −1 is (0, (1·P)^(−1)).
  const auto inverse = split_sqrt_part(pool, inv(g), g, P);
  ASSERT_TRUE(inverse);
  EXPECT_TRUE(is_zero_number(pool, inverse->first));
  EXPECT_EQ(inverse->second, inv(pool.mul({n(1), P})));
}

TEST_F(AlgebraicTest, TheSamplingCheckPassesOverPolesAndNeedsTwoAgreeingPoints) {
  // f = 1/(x − 8/5) has a pole at the abscissa 1.6: that point is passed
  // over, not counted against the answer log(x − 8/5) (whose own value there
  // is no concern of the check).
  const ExprId pole = pool.add({x, r(-8, 5)});
  const ExprId f = inv(pole);
  EXPECT_TRUE(verify_genus0_by_sampling(pool, pool.func("log", {pole}), f, x, x));
  // A wrong answer fails.
  EXPECT_FALSE(verify_genus0_by_sampling(pool, pool.func("log", {x}), f, x, x));
  // A radicand positive at one abscissa of the list only (0.3), or at none
  // (x < −10), is sampled where it is positive: a right answer passes, a
  // wrong one fails; a square root of a radicand positive nowhere leaves no
  // point.
  for (const char* narrow : {"1/2 - x", "-x - 10"}) {
    EXPECT_TRUE(verify_genus0_by_sampling(pool, pw(x, 2), pool.mul({n(2), x}), e(narrow), x)) << narrow;
    EXPECT_FALSE(verify_genus0_by_sampling(pool, pw(x, 3), pool.mul({n(2), x}), e(narrow), x)) << narrow;
  }
  const ExprId nowhere = e("-1 - x^2");
  EXPECT_FALSE(verify_genus0_by_sampling(pool, pool.pow(nowhere, r(3, 2)), pool.mul({n(-3), x, sqrt_(nowhere)}),
                                         nowhere, x));
  // Where the integrand has a value below the radicand's zero (a real cube
  // root's), only the floor around that zero is passed over.
  EXPECT_TRUE(verify_genus0_by_sampling(pool, pw(x, 2), pool.mul({n(2), x}), nowhere, x));
  EXPECT_FALSE(verify_genus0_by_sampling(pool, pw(x, 3), pool.mul({n(2), x}), nowhere, x));
  // Positive at 0.3 and 0.8: two agreeing points suffice.
  EXPECT_TRUE(verify_genus0_by_sampling(pool, pw(x, 2), pool.mul({n(2), x}), e("1 - x"), x));
}

// One integrand per method; each answer differentiates back to it.
TEST_F(AlgebraicTest, EachMethodAnswersTheIntegrandsMadeForIt) {
  struct Case {
    ExprId f;
    const char* step;
    bool odd_root = false;  // F′ = f checked at points with a positive radicand only
  };
  const Case cases[] = {
      {sqrt_(x), "algebraic_genus0_parametrize"},
      {root(x, 3, 2), "algebraic_genus0_parametrize"},
      {pool.mul({x, root(e("2*x + 3"), 1, 3)}), "algebraic_genus0_parametrize", true},
      {root(pool.mul({e("x + 1"), inv(e("x + 2"))}), 1, 2), "algebraic_genus0_parametrize"},
      {pool.mul({pw(x, 2), root(e("x^3 + 1"), 1, 3)}), "simple_radical_risch", true},
      {root(e("(x + 1)^2"), 1, 3), "simple_radical_risch_general", true},
      {sqrt_(e("1 - x^2")), "algebraic_risch"},
      {inv(sqrt_(e("1 - x^2"))), "algebraic_risch"},
      {sqrt_(e("3 + 2*x - x^2")), "algebraic_risch"},
      {pool.mul({x, sqrt_(e("x^2 + x + 1"))}), "algebraic_risch"},
      {pool.mul({n(7), inv(sqrt_(e("2*x^2 + 3*x + 2")))}), "algebraic_risch"},
      {pw(sqrt_(e("x^2 + 4")), 3), "algebraic_risch"},
      {pool.mul({e("5*x^4"), inv(pool.mul({n(2), sqrt_(e("x^5 + 1"))}))}), "algebraic_risch"},
      {pool.mul({sqrt_(e("x^2 + 1")), inv(x)}), "algebraic_genus0_euler"},
      {pool.mul({sqrt_(e("1 - x^2")), inv(pw(x, 2))}), "algebraic_genus0_euler"},
  };
  for (const Case& c : cases) {
    const IntegrationAttempt a = integrate_algebraic(pool, c.f, x);
    ASSERT_EQ(last_step(a), c.step) << text(c.f) << " " << ::testing::PrintToString(rules(std::get<IntegrationDone>(a).result.log));
    const ExprId F = std::get<IntegrationDone>(a).result.value;
    if (c.odd_root) {
      EXPECT_TRUE(odd_root_antiderivative(c.f, F)) << text(c.f);
    } else {
      EXPECT_TRUE(is_antiderivative(c.f, F)) << text(c.f);
    }
  }
}

TEST_F(AlgebraicTest, SquareRootsOfQuadraticsOfEitherSignIntegrate) {
  // Their values are real where the integrand is (asin for a negative
  // leading coefficient): tests/python/integrate/test_algebraic.py.
  for (const char* t : {"sqrt(1 - x^2)", "1/sqrt(1 - x^2)", "sqrt(3 + 2*x - x^2)", "x*sqrt(4 - x^2)",
                        "(1 - x^2)^(-1)*sqrt(1 - x^2)", "sqrt(x^2 + 2*x + 1)", "1/sqrt(x^2 + 2*x + 1)",
                        "sqrt(x^2 + 1)"}) {
    const ExprId f = e(t);
    EXPECT_TRUE(is_antiderivative(f, integrate(pool, f, x).value)) << t;
  }
}

TEST_F(AlgebraicTest, RadicandsAreExpandedBeforeTheMethodIsChosen) {
  // Written factored or expanded, a radicand takes one route.
  struct Pair {
    ExprId factored, expanded;
  };
  const Pair pairs[] = {
      {sqrt_(e("(x + 1)^2")), sqrt_(e("x^2 + 2*x + 1"))},
      {inv(sqrt_(e("x*(x - 1)*(x + 1)"))), inv(sqrt_(e("x^3 - x")))},
      {pool.mul({x, sqrt_(e("(x - 1)*(x + 2)"))}), pool.mul({x, sqrt_(e("x^2 + x - 2"))})},
      {pool.pow(e("(x + 1)^2"), r(1, 3)), pool.pow(e("x^2 + 2*x + 1"), r(1, 3))},
  };
  for (const Pair& p : pairs) {
    const IntegrationAttempt a = integrate_algebraic(pool, p.factored, x);
    const IntegrationAttempt b = integrate_algebraic(pool, p.expanded, x);
    ASSERT_EQ(a.index(), b.index()) << text(p.factored);
    if (const IntegrationError* ea = error_of(a)) {
      EXPECT_EQ(ea->message(), error_of(b)->message());
      continue;
    }
    EXPECT_EQ(last_step(a), last_step(b)) << text(p.factored);
    // Answers in elliptic integrals hold fitted doubles: no exact identity
    // (test_elliptic_output.cpp checks them numerically).
    if (last_step(a).rfind("genus1_elliptic", 0) == 0) continue;
    EXPECT_TRUE(is_antiderivative(p.factored, std::get<IntegrationDone>(a).result.value)) << text(p.factored);
  }
}

TEST_F(AlgebraicTest, WithoutARationalSolutionTheSimpleRadicalMethodDoesNotDecide) {
  // ∫ dx/(x·(x³ + 1)^(1/3)) is elementary (logarithms); no rational v exists,
  // which proves nothing about logarithms.
  const ExprId f = inv(pool.mul({x, root(e("x^3 + 1"), 1, 3)}));
  const IntegrationAttempt a = simple_radical_risch(pool, f, x);
  const IntegrationError* err = error_of(a);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->kind(), IntegrationErrorKind::NotImplemented);
  EXPECT_NE(err->message().find("has no rational solution"), std::string::npos) << err->message();
  // Through the dispatcher too.
  const IntegrationAttempt through = integrate_algebraic(pool, f, x);
  const IntegrationError* via = error_of(through);
  ASSERT_NE(via, nullptr);
  EXPECT_EQ(via->kind(), IntegrationErrorKind::NotImplemented);
  // Square roots and two distinct radicals are not its case.
  EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(simple_radical_risch(pool, sqrt_(e("x^3 + 1")), x)));
  EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(
      simple_radical_risch(pool, pool.mul({root(x, 1, 3), root(e("x + 1"), 1, 3)}), x)));
  // An index past the cap is refused before a field of that degree is built.
  EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(simple_radical_risch(
      pool, pool.mul({pw(x, 2), pool.pow(e("x^3 + 1"), pool.rational(BigInt(1), BigInt(kMaxSimpleRadicalIndex + 1)))}),
      x)));
  // A non-monic, non-squarefree radicand neither.
  EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(
      simple_radical_risch(pool, root(e("2*x^2 + 4*x + 2"), 1, 3), x)));
}

TEST_F(AlgebraicTest, TheOneRadicalIntegratorFailsWithItsTexts) {
  struct Case {
    ExprId f;
    const char* text;
  };
  const char* one = "integrate: not implemented: algebraic integrator requires exactly one sqrt(P(x)) generator; "
                    "multiple or nested generators are not supported";
  const Case cases[] = {
      {pw(x, 2), one},
      {pool.add({sqrt_(x), root(x, 1, 2)}), one},
      {root(x, 1, 3), one},
      // Poles at the irrational branch points: places no residue list covers
      // (on the genus-1 curve y² = x³ + 1 the answer is EllipticF instead).
      // Its poles at the branch points carry no residue: complete and empty.
      {inv(sqrt_(e("x^5 + 1"))),
       "integrate: no elementary antiderivative exists: ∫ B·√P over a genus ≥ 1 curve with no logarithmic part and "
       "no algebraic primitive: non-elementary"},
      // No algebraic part and a complete, empty residue divisor.
      {sqrt_(e("x^5 + 1")),
       "integrate: no elementary antiderivative exists: ∫ B·√P over a genus ≥ 1 curve with no logarithmic part and "
       "no algebraic primitive: non-elementary"},
      // (x − 1)²·(x³ + 2); at degree 3, (x − 1)²·(x + 2), the first-kind
      // reduction answers (with m = 1 − 3·2^−53), as its check allows.
      {inv(sqrt_(e("x^5 - 2*x^4 + x^3 + 2*x^2 - 4*x + 2"))),
       "integrate: not implemented: non-squarefree radicand at deg ≥ 3"},
      {sqrt_(e("sin(x)")), "integrate: not implemented: radicand P is not a polynomial in the variable: P = sin(x) is "
                           "no polynomial in x with rational coefficients"},
      {e("sin(x)*sqrt(x^3 + 1)"),
       "integrate: not implemented: weight B is not a rational function: the integrand is A + B·sqrt(P) with P = "
       "(1 + x^3) and B = sin(x), which is no rational function of x with rational coefficients"},
      {pool.mul({pw(x, 2), sqrt_(e("x + 1"))}), nullptr},  // answered: B = x² over a linear radicand
  };
  for (const Case& c : cases) {
    const IntegrationAttempt a = algebraic_risch(pool, c.f, x);
    if (c.text == nullptr) {
      ASSERT_EQ(last_step(a), "algebraic_risch");
      EXPECT_TRUE(is_antiderivative(c.f, std::get<IntegrationDone>(a).result.value));
      continue;
    }
    const IntegrationError* err = error_of(a);
    ASSERT_NE(err, nullptr) << text(c.f);
    EXPECT_EQ(err->message(), c.text) << text(c.f);
  }
}

TEST_F(AlgebraicTest, ClosedFormsRecordTheirRules) {
  struct Case {
    ExprId f;
    std::vector<std::string> steps;  // the closed form's steps, in order
  };
  const ExprId P = e("x^2 + x + 1");
  const Case cases[] = {
      {pool.mul({x, sqrt_(e("2*x + 1"))}), {"alg_poly_linear"}},
      {pool.mul({n(5), pw(e("x + 3"), -2), sqrt_(e("x + 3"))}), {"alg_rational_linear"}},
      {pool.mul({pw(e("x + 3"), -1), sqrt_(e("x + 3"))}), {"alg_p_power_linear"}},
      {pool.mul({n(3), sqrt_(P)}), {"alg_const_sqrt_quad"}},
      {pool.mul({x, sqrt_(P)}), {"alg_linear_sqrt_quad"}},
      {pool.mul({n(7), inv(sqrt_(P))}), {"alg_j0_quad"}},
      {pw(sqrt_(P), 3), {"alg_p_3_2_quad"}},
      {pool.mul({e("x^3 - 2*x + 5"), inv(sqrt_(P))}), {"alg_poly_over_sqrt_quad"}},
      {pool.mul({e("x^2"), sqrt_(e("4 - x^2"))}), {"alg_poly_over_sqrt_quad"}},
      {pool.mul({x, sqrt_(n(2))}), {}},  // a constant radical: not this integrator's
  };
  for (const Case& c : cases) {
    if (c.steps.empty()) continue;
    const IntegrationAttempt a = algebraic_risch(pool, c.f, x);
    if (error_of(a)) ADD_FAILURE() << error_of(a)->message();
    ASSERT_EQ(last_step(a), "algebraic_risch") << text(c.f);
    const DerivedResult& r = std::get<IntegrationDone>(a).result;
    bool found = false;
    for (const std::string& s : rules(r.log)) found = found || s == c.steps[0];
    EXPECT_TRUE(found) << text(c.f);
    EXPECT_TRUE(is_antiderivative(c.f, r.value)) << text(c.f);
  }
}

TEST_F(AlgebraicTest, ClosedFormsNameWhatTheyDoNotHandle) {
  const ExprId P1 = e("x + 1"), g1 = sqrt_(P1);
  const ExprId P2 = e("x^2 + 3"), g2 = sqrt_(P2);
  struct Case {
    bool quadratic;
    ExprId B, P, g;
    const char* text;  // nullptr: answered
  };
  const Case cases[] = {
      {false, n(1), pool.add({pool.mul({r(1, 2), x}), n(1)}), sqrt_(pool.add({pool.mul({r(1, 2), x}), n(1)})),
       "integrate: not implemented: the closed forms for the square root of a linear radicand take integer "
       "coefficients, not those of (1 + (x * 1/2))"},
      {false, inv(x), P1, g1, "integrate: not implemented: ∫ B(x)·sqrt(P(x)) with P linear: B = x^-1 not handled"},
      {true, n(1), e("x^2/2 + 1"), sqrt_(e("x^2/2 + 1")),
       "integrate: not implemented: the closed forms for the square root of a quadratic radicand take integer "
       "coefficients, not those of (1 + (x^2 * 2^-1))"},
      {true, inv(x), P2, g2, "integrate: not implemented: ∫ B(x)·sqrt(quadratic): B = x^-1 not handled"},
      {true, pool.mul({inv(e("x + 1")), pw(P2, -1)}), P2, g2,
       "integrate: not implemented: ∫ B(x)·sqrt(quadratic): B = ((x + 1)^-1 * (x^2 + 3)^-1) not handled"},
      // Any constant B over a linear radicand, sqrt(2) included.
      {false, r(1, 2), P1, g1, nullptr},
      {false, sqrt_(n(2)), P1, g1, nullptr},
      // B·P a polynomial: x/2, x², (x³ + 1)/P.
      {true, pool.mul({r(1, 2), x}), P2, g2, nullptr},
      {true, pw(x, 2), P2, g2, nullptr},
      {true, pool.mul({e("x^3 + 1"), pw(P2, -1)}), P2, g2, nullptr},
  };
  for (const Case& c : cases) {
    DerivationLog steps;
    const ClosedFormOutcome out = c.quadratic ? integrate_sqrt_quadratic(pool, c.B, c.P, c.g, x, steps)
                                              : integrate_sqrt_linear(pool, c.B, c.P, c.g, x, steps);
    if (c.text == nullptr) {
      ASSERT_TRUE(std::holds_alternative<ExprId>(out)) << text(c.B);
      EXPECT_TRUE(is_antiderivative(pool.mul({c.B, c.g}), std::get<ExprId>(out))) << text(c.B);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<IntegrationError>(out)) << text(c.B);
    EXPECT_EQ(std::get<IntegrationError>(out).message(), c.text);
  }
}

TEST_F(AlgebraicTest, EulersSubstitutionRefusesASquareRadicand) {
  // sqrt(P) = r·|x − x0| for a square P: t = sqrt(P) + r·x is constant for
  // x < x0, so an answer right for x > x0 (where the check samples) is
  // wrong on the other side.
  for (const char* t : {"1/(x*sqrt(4*x^2 + 4*x + 1))", "(4*x^2 + 4*x + 1)^(-3/2)", "sqrt(x^2)/(x + 1)",
                        "1/((x + 2)*sqrt(9*x^2 - 6*x + 1))"}) {
    EXPECT_TRUE(std::holds_alternative<IntegrationNotApplicable>(algebraic_genus0_euler(pool, e(t), x))) << t;
  }
}

// Where a substitution's integral has algebraic residues, the refusal names
// the substitution and that integral, and says to integrate it and put the
// parameter back: done here, the RootSum it gives is an antiderivative,
// which the exact evaluation (over the roots of its polynomial) proves and
// no double or ball check could.
TEST_F(AlgebraicTest, ARootSumRefusalNamesAnIntegralWhoseAnswerHolds) {
  struct Case {
    const char* f;
    const char* integrand;  // in t, as the message names it
    const char* back;       // t in x
  };
  const Case cases[] = {
      {"1/((x^2 + 1)*sqrt(x^2 + 1/2))", "4*t/(t^4 + 3*t^2 + 1/4)", "x + sqrt(x^2 + 1/2)"},
      {"x/((x^2 + 4)*sqrt(x^2 + 1))", "(2*t^2 - 2)/(t^4 + 14*t^2 + 1)", "x + sqrt(x^2 + 1)"},
      {"1/((x^2 + 1)*sqrt(x/2 + 1))", "1/(t^4 - 2*t^2 + 5/4)", "sqrt(x/2 + 1)"},
  };
  const ExprId t = e("t");
  for (const Case& c : cases) {
    const IntegrationAttempt a = integrate_algebraic(pool, e(c.f), x);
    const IntegrationError* err = error_of(a);
    ASSERT_NE(err, nullptr) << c.f;
    EXPECT_NE(err->message().find("RootSum"), std::string::npos) << err->message();
    EXPECT_EQ(std::string(err->remediation()), kSubstitutionRootSumRemediation);
    const ExprId I = integrate(pool, e(c.integrand), t).value;
    EXPECT_NE(text(I).find("RootSum"), std::string::npos) << text(I);
    EXPECT_TRUE(is_antiderivative(e(c.f), substitute(pool, I, {{t, e(c.back)}}))) << c.f;
  }
}

TEST_F(AlgebraicTest, TheParameterSymbolsAreFreshAndNeverLeftInAnAnswer) {
  // User symbols named like the substitutions' parameters (and like their
  // first fresh names) are never taken for a parameter: the answers hold
  // x and the integrand's own symbols only. (The sampling check evaluates
  // no symbol but x, so an integrand holding one is refused, not captured.)
  for (const char* name : {"$param_s$", "$euler_t$", "$param_s0", "$euler_t0"}) {
    const ExprId T = pool.symbol(name, Domain::Real);
    struct Case {
      ExprId f;
      bool euler;
    };
    for (const Case& c : {Case{e("sqrt(x)/(x + 1)"), false}, Case{e("1/(x*sqrt(x + 1))"), false},
                          Case{e("1/(x*sqrt(x^2 + 4*x + 9))"), true}, Case{pool.mul({T, sqrt_(x)}), false},
                          Case{pool.mul({T, e("1/(x*sqrt(x^2 + 4*x + 9))")}), true}}) {
      const IntegrationAttempt out =
          c.euler ? algebraic_genus0_euler(pool, c.f, x) : algebraic_genus0_parametrize(pool, c.f, x);
      const auto* done = std::get_if<IntegrationDone>(&out);
      if (free_of(pool, c.f, T)) {
        ASSERT_NE(done, nullptr) << name << " " << text(c.f);
        EXPECT_TRUE(is_antiderivative(c.f, done->result.value)) << text(done->result.value);
      }
      if (done == nullptr) continue;
      std::set<ExprId> symbols;
      collect_symbols(pool, done->result.value, symbols);
      for (ExprId sym : symbols) EXPECT_TRUE(sym == x || sym == T) << name << " " << text(done->result.value);
    }
  }
}

TEST_F(AlgebraicTest, APolynomialWeightOverAQuadraticChargesPerDegree) {
  // ∫ x^N/sqrt(P) reduces N coefficients whose size grows with N: each step
  // is charged, so Ctrl-C reaches a weight of high degree.
  const ExprId P = e("x^2 + x + 1"), g = sqrt_(P);
  auto units = [&](int degree) {
    return testing::units_charged([&](Budget* b) {
      DerivationLog steps;
      const ClosedFormOutcome out = integrate_sqrt_quadratic(pool, pool.mul({pw(x, degree), inv(P)}), P, g, x, steps, b);
      ASSERT_TRUE(std::holds_alternative<ExprId>(out));
    });
  };
  EXPECT_GE(units(1200) - units(200), 1000u);
}

TEST_F(AlgebraicTest, TheBudgetReachesEveryMethod) {
  const ExprId cases[] = {
      pool.mul({x, sqrt_(e("x + 1"))}),                         // genus 0
      pool.mul({pw(x, 2), root(e("x^3 + 1"), 1, 3)}),           // simple radical
      pool.mul({x, sqrt_(e("x^2 + x + 1"))}),                   // closed form
      pool.mul({sqrt_(e("x^2 + 1")), inv(x)}),                  // Euler
      pool.mul({e("3/(2*x*(x^3 + 1))"), sqrt_(e("x^3 + 1"))}),  // genus-1 logarithm
  };
  for (ExprId f : cases) {
    testing::expect_budget_handed_on([&](Budget* b) {
      return text(std::get<IntegrationDone>(integrate_algebraic(pool, f, x, b)).result.value);
    });
  }
}

}  // namespace
}  // namespace quorvane
