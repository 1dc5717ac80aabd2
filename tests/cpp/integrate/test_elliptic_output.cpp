// Answers in elliptic integrals: the root finder and its split, the Legendre
// reduction in each root configuration (its derivative against 1/sqrt(P),
// the two signs and parameters the formulas leave open included), the
// sampling checks, the numeric fit and its rounding to exact fractions, and
// the two integrators, every answer differentiated and compared with the
// integrand in Arb's ball arithmetic (not by the checks' own evaluator).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/integrate/algebraic/elliptic_fit.hpp"
#include "core/integrate/algebraic/elliptic_legendre.hpp"
#include "core/integrate/algebraic/elliptic_output.hpp"
#include "core/integrate/algebraic/elliptic_sampling.hpp"
#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "core/ball/arb_ball.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class EllipticTest : public IntegrateTest {
 protected:
  ExprId zero = n(0);

  // The polynomial of double coefficients as an expression, exactly.
  ExprId poly_expr(const std::vector<double>& c) {
    std::vector<ExprId> terms;
    for (size_t k = 0; k < c.size(); ++k) {
      terms.push_back(pool.mul({exact_number_from_f64(c[k], pool), pool.pow(x, n(int64_t(k)))}));
    }
    return terms.empty() ? n(0) : pool.add(std::move(terms));
  }
  // The check of an answer to c/sqrt(P), and to N/D·sqrt(P).
  bool first_kind(ExprId F, const std::vector<double>& p, double c) {
    const ExprId P = poly_expr(p);
    const ExprId f = pool.mul({exact_number_from_f64(c, pool), pool.pow(pool.func("sqrt", {P}), n(-1))});
    return verify_elliptic_answer(pool, F, f, P, x);
  }
  bool higher_kind(ExprId F, const std::vector<double>& p, const std::vector<double>& N, const std::vector<double>& D) {
    const ExprId P = poly_expr(p);
    const ExprId f = pool.mul({poly_expr(N), pool.pow(poly_expr(D), n(-1)), pool.func("sqrt", {P})});
    return verify_elliptic_answer(pool, F, f, P, x);
  }

  // e at x = t in Arb's balls at 128 bits, the inverse trigonometric
  // functions included (the library's evaluator stops at sqrt); absent
  // outside a real domain.
  std::optional<ArbBall> ball_at(ExprId e, double t) {
    constexpr uint32_t kPrec = 128;
    if (e == x) return ArbBall::from_f64(t, kPrec);
    const ExprNode& node = pool.node(e);
    if (const auto* i = node.get_if<IntegerNode>()) return ArbBall::from_integer(i->value, kPrec);
    if (const auto* q = node.get_if<RationalNode>()) return ArbBall::from_rational(q->value, kPrec);
    if (const auto* a = node.get_if<AddNode>()) {
      ArbBall acc = ArbBall::from_f64(0, kPrec);
      for (ExprId c : a->terms) {
        std::optional<ArbBall> v = ball_at(c, t);
        if (!v) return std::nullopt;
        acc = ArbBall::add(std::move(acc), std::move(*v));
      }
      return acc;
    }
    if (const auto* m = node.get_if<MulNode>()) {
      ArbBall acc = ArbBall::from_f64(1, kPrec);
      for (ExprId c : m->factors) {
        std::optional<ArbBall> v = ball_at(c, t);
        if (!v) return std::nullopt;
        acc = ArbBall::mul(std::move(acc), std::move(*v));
      }
      return acc;
    }
    if (const auto* p = node.get_if<PowNode>()) {
      const std::optional<ArbBall> b = ball_at(p->base, t);
      if (!b) return std::nullopt;
      if (const auto* k = pool.node(p->exponent).get_if<IntegerNode>()) return b->pow_int(k->value.to_i64());
      const std::optional<ArbBall> k = ball_at(p->exponent, t);
      return k ? b->pow(*k) : std::nullopt;
    }
    if (const auto* f = node.get_if<FuncNode>()) {
      if (f->args.size() != 1) return std::nullopt;
      const std::optional<ArbBall> a = ball_at(f->args[0], t);
      if (!a) return std::nullopt;
      if (f->name == "sin") return a->sin();
      if (f->name == "cos") return a->cos();
      if (f->name == "sqrt") return a->sqrt();
      if (f->name == "asin") return a->asin();
      if (f->name == "acos") return a->acos();
      if (f->name == "atan") return a->atan();
      if (f->name == "log") return a->log();
    }
    return std::nullopt;
  }

  // F′ = f within rel·(1 + |f|) at every point of [−6, 6] (step 0.17) where
  // both have real values, at least `least` of them.
  ::testing::AssertionResult derivative_matches(ExprId F, ExprId f, double rel, int least = 5) {
    const ExprId dF = diff(F, x, pool).value;
    int checked = 0;
    for (double t = -6.0; t <= 6.0; t += 0.17) {
      const std::optional<ArbBall> want_ball = ball_at(f, t), have_ball = ball_at(dF, t);
      if (!want_ball || !have_ball || want_ball->has_nan() || have_ball->has_nan()) continue;
      const std::optional<double> want = want_ball->mid_f64(), have = have_ball->mid_f64();
      if (!want || !have || !std::isfinite(*want) || !std::isfinite(*have)) continue;
      if (std::fabs(*have - *want) > rel * (1 + std::fabs(*want))) {
        return ::testing::AssertionFailure() << "d/dx " << text(F) << " = " << *have << " but " << text(f) << " = "
                                             << *want << " at " << t;
      }
      ++checked;
    }
    if (checked < least) return ::testing::AssertionFailure() << "only " << checked << " points for " << text(F);
    return ::testing::AssertionSuccess();
  }
  bool mentions_call(ExprId e, const std::string& name) { return text(e).find(name + "(") != std::string::npos; }
};

TEST_F(EllipticTest, ExactNumbersFromDoubles) {
  struct Case {
    double v;
    const char* node;
  };
  const Case cases[] = {{3.0, "3"},
                        {-0.0, "0"},
                        {0.5, "1/2"},
                        {0.1, "3602879701896397/36028797018963968"},
                        {-2147483647.0, "-2147483647"},
                        {std::nan(""), "0"},
                        {std::numeric_limits<double>::infinity(), "0"}};
  for (const Case& c : cases) EXPECT_EQ(text(exact_number_from_f64(c.v, pool)), c.node) << c.v;
  // Integral values beyond 32 bits are Rational nodes with denominator 1.
  const ExprId big = exact_number_from_f64(std::ldexp(1.0, 40), pool);
  ASSERT_EQ(pool.kind(big), NodeKind::Rational);
  EXPECT_EQ(pool.node(big).as<RationalNode>().value, BigRat(BigInt(int64_t(1) << 40)));
  EXPECT_EQ(pool.kind(exact_number_from_f64(3.0, pool)), NodeKind::Integer);
  // Exact: the node's value converts back to the very same double.
  for (double v : {0.1, -1.0 / 3.0, 1e-300, 6.02e23, -std::ldexp(1.0, 31)}) {
    const ExprId e = exact_number_from_f64(v, pool);
    EXPECT_EQ(pool.node(e).as<RationalNode>().value.to_double(), v) << v;
  }
}

TEST_F(EllipticTest, TheCubicWithThreeRealRootsReducesToTheKnownForm) {
  const LegendreForm L = legendre_reduce({0, -1, 0, 1}, 3, 1.0, x, pool);
  ASSERT_TRUE(L.ok);
  EXPECT_EQ(L.scale, -2.0 / std::sqrt(2.0));
  EXPECT_EQ(L.m, 0.5);
  const ExprId phi =
      pool.func("asin", {pool.func("sqrt", {pool.mul({n(2), pool.pow(pool.add({x, n(1)}), n(-1))})})});
  EXPECT_EQ(L.phi, phi) << text(L.phi);
  EXPECT_EQ(amplitude_poles({0, -1, 0, 1}, 3), std::vector<double>{-1.0});
  // A triple root counts as three real roots with a tiny spread: a
  // reduction comes back, for the checks to judge.
  EXPECT_TRUE(legendre_reduce({-1, 3, -3, 1}, 3, 1.0, x, pool).ok);
  EXPECT_FALSE(legendre_reduce({0, 1, 0, 0, 0, 1}, 5, 1.0, x, pool).ok);
}

TEST(QuarticPairMap, TheKnownMapAndItsRefusals) {
  const QuarticPairMap q = quartic_pair_map(0, 2, 0, 1, 1);
  ASSERT_TRUE(q.ok);
  EXPECT_NEAR(q.R, 0, 1e-15);
  EXPECT_NEAR(q.T, -2, 1e-15);
  EXPECT_NEAR(q.U, 1, 1e-15);
  EXPECT_NEAR(q.O, 0, 1e-15);
  EXPECT_NEAR(q.m, 0.75, 1e-15);
  EXPECT_NEAR(q.scale, 0.5, 1e-15);
  EXPECT_FALSE(quartic_pair_map(0, 0, 0, 1, 1).ok);
  EXPECT_FALSE(quartic_pair_map(0, 2, 0, 1, 0).ok);
  EXPECT_FALSE(quartic_pair_map(0, 1e-16, 0, 1e-16, 1).ok);
  EXPECT_FALSE(quartic_pair_map(0, std::nan(""), 0, 1, 1).ok);
}

// s·EllipticF(φ(x), m) differentiates to 1/sqrt(P) in every root
// configuration; the rows with two real roots and one pair (lead < 0) and
// the quartic maps whose accepted sign pattern has ε = −e pin the parameter
// and the sign the formulas leave open.
TEST_F(EllipticTest, EveryReductionDifferentiatesToOneOverSqrtP) {
  const char* radicands[] = {
      "x^3 - x", "2*x^3 - 3*x^2 - 3*x + 2", "x^3 + 1", "3*x^3 - x + 5",
      "x^4 - 5*x^2 + 4", "(x - 1)*(x + 2)*(x - 3)*(x + 5)*2/3",
      // Two real roots and a pair: real only between the real roots, where
      // P > 0 for a negative leading coefficient.
      "1 - x^4", "-(x - 2)*(x + 1)*(x^2 - x + 2)", "-3*(x - 1/2)*(x + 3)*(x^2 + 4*x + 5)",
      // Two pairs: both signs of ε occur among these.
      "x^4 + 5*x^2 + 4", "x^4 + 1", "(x^2 - 2*x + 2)*(x^2 + 2*x + 5)", "2*(x^2 + 1)*(x^2 - 6*x + 10)",
      "(x^2 + x + 1)*(x^2 - 3*x + 4)/5", "(x^2 + 6*x + 10)*(x^2 + 2*x + 2)", "(x^2 + 6*x + 10)*(x^2 + 4*x + 8)*3"};
  int decreasing = 0, increasing = 0;  // maps t(x) with ε = −e and ε = e
  for (const char* text_p : radicands) {
    SCOPED_TRACE(text_p);
    const ExprId P = simplify_expanded(e(text_p), pool).value;
    const std::optional<QPoly> q = expr_to_qpoly(pool, P, x);
    ASSERT_TRUE(q);
    std::vector<double> p;
    for (const BigRat& c : *q) p.push_back(c.to_double());
    const LegendreForm L = legendre_reduce(p, int(p.size()) - 1, p.back(), x, pool);
    ASSERT_TRUE(L.ok);
    EXPECT_LT(L.m, 1.0);
    const ExprId F = pool.mul({exact_number_from_f64(L.scale, pool),
                               pool.func("EllipticF", {L.phi, exact_number_from_f64(L.m, pool)})});
    EXPECT_TRUE(derivative_matches(F, pool.pow(pool.func("sqrt", {P}), n(-1)), 1e-9, 3));
    const RootSplit split = split_roots(*durand_kerner_roots(p));
    if (split.pairs.size() == 2) {
      const auto& [a1, b1] = split.pairs[0];
      const auto& [a2, b2] = split.pairs[1];
      const QuarticPairMap map = quartic_pair_map(a1, b1, a2, b2, p.back());
      (map.R * map.O - map.U * map.T < 0 ? decreasing : increasing)++;
    }
  }
  EXPECT_GT(decreasing, 0);
  EXPECT_GT(increasing, 0);
}

TEST(QuarticPairMap, BothSignPatternsGiveTheRightDerivative) {
  // d/dx scale·F(atan(t(x)), m) = 1/sqrt(P) by the chain rule:
  // scale·t′/((1 + t²)·sqrt(1 − m·sin²)), sin² = t²/(1 + t²).
  int negative = 0, positive = 0;
  const double pairs[][4] = {{1, 1, -1, 2}, {-1, 2, 1, 1}, {0.5, 0.3, -2, 1.5}, {-2, 1.5, 0.5, 0.3}, {3, 1, 0, 2}};
  for (const auto& c : pairs) {
    const QuarticPairMap q = quartic_pair_map(c[0], c[1], c[2], c[3], 2.0);
    ASSERT_TRUE(q.ok);
    (q.R * q.O - q.U * q.T < 0 ? negative : positive)++;
    for (double t : {-2.3, -0.4, 0.7, 1.9}) {
      const double P = 2.0 * ((t - c[0]) * (t - c[0]) + c[1] * c[1]) * ((t - c[2]) * (t - c[2]) + c[3] * c[3]);
      const double den = q.U * t + q.O, u = (q.R * t + q.T) / den;
      const double du = (q.R * q.O - q.U * q.T) / (den * den);
      const double s2 = u * u / (1 + u * u);
      const double d = q.scale * du / ((1 + u * u) * std::sqrt(1 - q.m * s2));
      EXPECT_NEAR(d, 1 / std::sqrt(P), 1e-9 / std::sqrt(P)) << c[0] << " " << t;
    }
  }
  EXPECT_GT(negative, 0);
  EXPECT_GT(positive, 0);
}

TEST_F(EllipticTest, SamplingChecksNeedThreeAgreeingAbscissae) {
  // asin(4x − 3)′ = 1/sqrt(−x² + 1.5x − 0.5): P > 0 on (0.5, 1) holds a few
  // of the check's abscissae, (0.6, 1) (asin(5x − 4)) fewer, and the points
  // spread over the interval add to them.
  const ExprId three = e("asin(4*x - 3)"), two = e("asin(5*x - 4)");
  const std::vector<double> p3{-0.5, 1.5, -1.0}, p2{-0.6, 1.6, -1.0};
  EXPECT_TRUE(first_kind(three, p3, 1.0));
  EXPECT_TRUE(first_kind(two, p2, 1.0));
  // Every point of the check on (0.6, 1), grid included, is fewer than a
  // thousand: not enough.
  AntiderivativeCheck how;
  how.radicand = e("-x^2 + 8*x/5 - 3/5");
  how.least_points = 1000;
  EXPECT_FALSE(check_antiderivative(pool, two, e("1/sqrt(-x^2 + 8*x/5 - 3/5)"), x, how));
  how.least_points = 3;
  EXPECT_TRUE(check_antiderivative(pool, two, e("1/sqrt(-x^2 + 8*x/5 - 3/5)"), x, how));
  // A relative error of 1e-6 fails (the tolerance is 1e-7), 1e-9 passes.
  EXPECT_FALSE(first_kind(pool.mul({e("1000001/1000000"), three}), p3, 1.0));
  EXPECT_TRUE(first_kind(pool.mul({e("1000000001/1000000000"), three}), p3, 1.0));
  // A derivative that is wrong wherever it has a value.
  EXPECT_FALSE(first_kind(e("sinh(x)"), p3, 1.0));
  // Higher kind, N/D = 1/(x − 0.7): the pole at 0.7 is passed over, not
  // failed; so is 1/(x − 7/10)·sqrt(1) where it has no value.
  const std::vector<double> one{1.0}, D{-0.7, 1.0};
  EXPECT_TRUE(higher_kind(e("log(x - 7/10)"), {1.0}, one, {-0.7, 1.0}));
  // Few of the check's abscissae lie in (5, 6), with the spread points
  // there: a wrong answer fails.
  EXPECT_FALSE(higher_kind(e("x"), {-30, 11, -1}, {1}, {1}));
}

TEST_F(EllipticTest, SamplingChecksCompareToTheScaleOfTheIntegrand) {
  struct Case {
    const char* name;
    std::vector<SampleGap> samples;
    bool holds;
  };
  const Case cases[] = {
      {"within the share of the largest size", {{1e-10, 1e-3, 1e-6}, {0.5e-9, 1e-9, 1e-6}}, true},
      {"a small size is held to the scale, not to itself", {{1e-8, 1e-9, 1e-6}, {0.0, 1.0, 1e-6}}, true},
      {"scaled by 1e-12, the same verdict", {{1e-20, 1e-21, 1e-6}, {0.0, 1e-12, 1e-6}}, true},
      {"no floor of 1 under a tiny integrand", {{1e-12, 1e-9, 1e-6}, {0.0, 1e-8, 1e-6}}, false},
      {"a tolerance per sample", {{2e-7, 1.0, 1e-7}, {0.0, 1.0, 1e-6}}, false},
      {"a zero integrand allows no gap", {{1e-300, 0.0, 1e-6}}, false},
      {"a zero integrand met exactly", {{0.0, 0.0, 1e-6}}, true},
      {"an infinite gap", {{INFINITY, 1.0, 1e-6}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(gaps_within_scale(c.samples), c.holds) << c.name;
  // 1e-8/sqrt(P) with the answer 0 agreed within (|w| + 1)·1e-7, an
  // absolute floor; the answer scaled with it is still accepted.
  const ExprId three = e("asin(4*x - 3)");
  const std::vector<double> p3{-0.5, 1.5, -1.0};
  EXPECT_FALSE(first_kind(e("0"), p3, 1e-8));
  EXPECT_TRUE(first_kind(pool.mul({e("1/100000000"), three}), p3, 1e-8));
  EXPECT_TRUE(first_kind(pool.mul({e("100000000"), three}), p3, 1e8));
  EXPECT_FALSE(higher_kind(e("0"), p3, {1e-9}, {1.0}));
}

TEST_F(EllipticTest, SamplingChecksReachEveryIntervalOfPositiveP) {
  // x³ − x > 0 on (−1, 0) and (1, ∞): points in both, far out included,
  // none where P ≤ 0.
  const std::vector<double> p{0.0, -1.0, 0.0, 1.0};
  const std::vector<double> spread = spread_abscissae(p);
  bool inner = false, far = false;
  for (double t : spread) {
    EXPECT_GT(horner_f64(p, t), 1e-6) << t;
    inner = inner || (t > -1.0 && t < 0.0);
    far = far || t > 300.0;
  }
  EXPECT_TRUE(inner);
  EXPECT_TRUE(far);
  // x(x − 1/1000)(x − 1) stays below 1e-6 on (0, 1/1000); it is sampled too.
  const std::vector<double> narrow = spread_abscissae({0.0, 0.001, -1.001, 1.0});
  EXPECT_TRUE(std::any_of(narrow.begin(), narrow.end(), [](double t) { return t > 0.0 && t < 0.001; }));
  // A P without real roots is sampled both ways from 0.
  const std::vector<double> all = spread_abscissae({1.0, 0.0, 1.0});
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](double t) { return t < -300.0; }));
  // Right within 2.5e-8 near 0 and wrong by 60 at x = 400: a fit that
  // drifts beyond the check's abscissae is refused.
  EXPECT_TRUE(first_kind(e("x"), {1.0}, 1.0));
  EXPECT_FALSE(first_kind(e("x + x^6/1000000000000"), {1.0}, 1.0));
  // Right for x > 1; on (−1, 0) the derivative has no real value (the
  // amplitude's sine passes 1) and its continuation is −1/sqrt(P): refused.
  const ExprId textbook = e("-1592262918131443/1125899906842624*EllipticF(asin(sqrt(2/(x + 1))), 1/2)");
  EXPECT_FALSE(first_kind(textbook, p, 1.0));
}

// An answer whose amplitude's arctangent jumps by π inside an interval where
// the integrand is continuous jumps by 2·s·K(m) there: its derivative agrees
// everywhere else, and it is still no antiderivative across the jump.
TEST_F(EllipticTest, AnAmplitudeThatJumpsIsRefused) {
  // 1/sqrt((x² + 1)(x² + 4)): atan(−2/x) jumps at 0; atan(x/2) − π/2 has
  // the same tangent and no jump.
  const std::vector<double> p{4, 0, 5, 0, 1};
  EXPECT_FALSE(first_kind(e("EllipticF(atan(-2/x), 3/4)/2"), p, 1.0));
  EXPECT_TRUE(first_kind(e("EllipticF(atan(x/2) - 7074237752028440/4503599627370496, 3/4)/2"), p, 1.0));
  // The same jump of an EllipticE, and of a plain arctangent, against their
  // own (continuous) derivatives: the derivative agrees everywhere but at
  // 0, and the answer is refused.
  AntiderivativeCheck how;
  how.tolerance = 1e-9;
  for (const char* jumps : {"EllipticE(atan(-2/x), 3/4)", "atan(1/(x - 1/3)) + x"}) {
    const ExprId F = e(jumps);
    const std::optional<ExprId> f = simplified_derivative(pool, F, x, nullptr);
    ASSERT_TRUE(f);
    EXPECT_FALSE(check_antiderivative(pool, F, *f, x, how)) << jumps;
  }
  // Where the integrand has a pole itself, the jump is no fault:
  // log(x − 1/3) has one at 1/3, and so does its derivative.
  const ExprId F = e("atan(1/(x - 1/3)) + log(x - 1/3)");
  const std::optional<ExprId> f = simplified_derivative(pool, pool.add({F, e("1/(x - 1/3)")}), x, nullptr);
  ASSERT_TRUE(f);
  EXPECT_TRUE(check_antiderivative(pool, pool.add({F, e("1/(x - 1/3)")}), *f, x, how));
}

TEST(EllipticFit, RoundingGivesTheFractionItself) {
  struct Case {
    double o;
    BigRat want;
  };
  const BigRat third(BigInt(1), BigInt(3));
  const Case cases[] = {
      // The fraction, not the double nearest it (6004799503160661/2^54).
      {0.333333333333, third},
      {-0.333333333333, -third},
      {2.5, BigRat(BigInt(5), BigInt(2))},
      {-2.5, BigRat(BigInt(-5), BigInt(2))},
      {4.0, BigRat(BigInt(4))},
      {1.0 / 59.0 + 1e-13, BigRat(BigInt(1), BigInt(59))},
      {5e-11, BigRat()},
      // Too far from every fraction: the double's own value.
      {0.3333333, exact_rational_from_f64(0.3333333)},
      {5e-10, exact_rational_from_f64(5e-10)},
      {1.0 / 61.0, exact_rational_from_f64(1.0 / 61.0)},
  };
  for (const Case& c : cases) EXPECT_EQ(round_fit_coefficient(c.o), c.want) << c.o;
}

TEST_F(EllipticTest, TheFitRecoversExactCoefficientsAndRefusesDegenerateSystems) {
  // ((x + 2)·sqrt(x³ + 1))′ = (5x³ + 6x² + 2)/(2·sqrt(x³ + 1)) = N/D·sqrt(P)
  // with N = 5x³ + 6x² + 2, D = 2x³ + 2.
  const ExprId sqrtP = e("sqrt(x^3 + 1)");
  const std::vector<double> p{1, 0, 0, 1}, N{2, 0, 6, 5}, D{2, 0, 0, 2};
  const std::vector<double> samples = fit_sample_points(D);
  const std::vector<ExprId> basis{sqrt_times_power(pool, x, sqrtP, 0), sqrt_times_power(pool, x, sqrtP, 1),
                                  sqrt_times_power(pool, x, sqrtP, 2)};
  const std::optional<ExprId> F = fit_elliptic_answer(pool, basis, samples, p, N, D, x);
  ASSERT_TRUE(F);
  EXPECT_EQ(*F, s("2*sqrt(x^3 + 1) + x*sqrt(x^3 + 1)")) << text(*F);
  // As many usable samples as terms: no fit.
  EXPECT_FALSE(fit_elliptic_answer(pool, basis, {0.5, 1.0, 1.5}, p, N, D, x));
  EXPECT_TRUE(fit_elliptic_answer(pool, basis, {0.5, 1.0, 1.5, 2.0}, p, N, D, x));
  // Two equal terms: a singular system.
  EXPECT_FALSE(fit_elliptic_answer(pool, {basis[0], basis[0], basis[1]}, samples, p, N, D, x));
  // A basis that cannot fit leaves a residual.
  EXPECT_FALSE(fit_elliptic_answer(pool, {basis[0], basis[2]}, samples, p, N, D, x));
  EXPECT_FALSE(fit_elliptic_answer(pool, basis, {}, p, N, D, x));
}

TEST_F(EllipticTest, AnsatzBuildingBlocks) {
  // D = x + 4 loses −4 only.
  EXPECT_EQ(fit_sample_points({1}).size(), 73u);
  EXPECT_EQ(fit_sample_points({4, 1}).size(), 72u);
  EXPECT_EQ(fit_sample_points({4, 1}).front(), -4.0 + 0.137);
  EXPECT_EQ(real_poles({1}, {-2, 1}), std::vector<double>{2.0});
  // A pole where N vanishes too is no pole; a double root counts once.
  EXPECT_EQ(real_poles({-1, 1}, {2, -3, 1}), std::vector<double>{2.0});
  const std::vector<double> twice = real_poles({1}, {9, -6, 1});
  EXPECT_EQ(twice.size(), 1u);
  EXPECT_TRUE(real_poles({1}, {5}).empty());
  // sin²(atan x) = x²/(1 + x²): the partner of 2 is −2.
  const std::optional<double> b = partner_abscissa(pool, 2.0, pool.func("atan", {x}), x);
  ASSERT_TRUE(b);
  EXPECT_NEAR(*b, -2.0, 1e-9);
  EXPECT_FALSE(partner_abscissa(pool, 2.0, e("asin(sqrt(2/(x + 1)))"), x));
  const ExprId phi = e("asin(sqrt(2/(x + 1)))");
  // No Pi term at a branch point of P, nor where n would be 1 (x = 1).
  EXPECT_TRUE(pi_pairs(pool, {-1.0, 1.0, 0.0}, {-1.0, 0.0, 1.0}, phi, x).empty());
  const std::vector<PiPair> pairs = pi_pairs(pool, {3.0}, {-1.0, 0.0, 1.0}, phi, x);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_NEAR(pairs[0].characteristic, 2.0, 1e-12);
  EXPECT_EQ(log_terms_at(pool, 2.0, e("sqrt(x^3 - x)"), x).size(), 2u);
  EXPECT_EQ(log_terms_at(pool, 0.5, e("sqrt(x^3 - x)"), x).size(), 1u);
}

TEST_F(EllipticTest, FirstKindAnswers) {
  struct Case {
    const char* B;
    const char* P;
  };
  // B·P a nonzero constant; the constant rides along.
  const Case cases[] = {{"1/(x^3 + x)", "x^3 + x"}, {"3/(x^3 + 1)", "x^3 + 1"},
                        {"1/(1 - x^4)", "1 - x^4"}, {"1/(x^4 + 5*x^2 + 4)", "x^4 + 5*x^2 + 4"},
                        {"1/(x^4 + 1)", "x^4 + 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.P);
    const ExprId B = s(c.B), P = s(c.P);
    const std::optional<ExprId> F = genus1_elliptic_firstkind_output(pool, zero, B, P, x);
    ASSERT_TRUE(F);
    EXPECT_TRUE(mentions_call(*F, "EllipticF"));
    EXPECT_TRUE(derivative_matches(*F, pool.mul({B, pool.func("sqrt", {P})}), 1e-9, 3));
  }
  const ExprId P = s("x^3 + x"), B = s("1/(x^3 + x)");
  EXPECT_EQ(text(*genus1_elliptic_firstkind_output(pool, zero, B, P, x)),
            "EllipticF(acos(((1 + (x * -1)) * (x + 1)^-1)), 1/2)");
  // Not this method's: a nonzero A, B·P depending on x, a zero constant, a
  // radicand of degree 2 or 5, leading coefficients making the amplitude
  // complex wherever P > 0 (the check finds no point to agree at), three
  // real roots (x³ − x: on (−1, 0) the amplitude asin(sqrt(2/(x + 1))) lies
  // on a branch cut of EllipticF and the answer's derivative is −1/sqrt(P)).
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/(x^3 - x)"), s("x^3 - x"), x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/((x^2 - 1)*(x^2 - 4))"), s("(x^2 - 1)*(x^2 - 4)"), x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, n(1), B, P, x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("x/(x^3 - x)"), P, x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, zero, P, x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/(x^2 + 1)"), s("x^2 + 1"), x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/(x^5 + 1)"), s("x^5 + 1"), x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/(x^4 - 1)"), s("x^4 - 1"), x));
  EXPECT_FALSE(genus1_elliptic_firstkind_output(pool, zero, s("1/(-x^3 + 2*x + 1)"), s("-x^3 + 2*x + 1"), x));
}

TEST_F(EllipticTest, HigherKindAnswers) {
  struct Case {
    const char* B;
    const char* P;
    const char* needs;  // a call the answer must hold
  };
  const Case cases[] = {
      {"x/(x^3 + x)", "x^3 + x", "EllipticE"},
      {"1", "x^3 + x", "EllipticF"},
      {"1", "x^3 + 1", "EllipticF"},
      {"x^2/(1 - x^4)", "1 - x^4", "EllipticE"},
      {"1", "x^4 + 1", "EllipticF"},
      // The common factor x − 2 cancels: no pole there.
      {"(x - 2)/((x - 2)*(x^3 + x))*x", "x^3 + x", "EllipticE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.B) + " on " + c.P);
    const ExprId B = s(c.B), P = s(c.P);
    const std::optional<ExprId> F = genus1_elliptic_higherkind_output(pool, zero, B, P, x);
    ASSERT_TRUE(F);
    EXPECT_TRUE(mentions_call(*F, c.needs)) << text(*F);
    // The fit is accepted at a relative residual of 1e-7.
    EXPECT_TRUE(derivative_matches(*F, pool.mul({B, pool.func("sqrt", {P})}), 1e-6, 3));
  }
  const ExprId P = s("x^3 - x");
  EXPECT_FALSE(genus1_elliptic_higherkind_output(pool, zero, zero, P, x));
  EXPECT_FALSE(genus1_elliptic_higherkind_output(pool, n(1), n(1), P, x));
  EXPECT_FALSE(genus1_elliptic_higherkind_output(pool, zero, n(1), s("x^5 + 1"), x));
  EXPECT_FALSE(genus1_elliptic_higherkind_output(pool, zero, e("sin(x)"), P, x));
  // Fits that hold for x > 1 only: on (−1, 0) the amplitude's sine passes 1.
  for (const char* B : {"x/(x^3 - x)", "1/((x - 3)*(x^3 - x))"}) {
    EXPECT_FALSE(genus1_elliptic_higherkind_output(pool, zero, s(B), s("x^3 - x"), x)) << B;
  }
}

TEST(EllipticScales, ScaledAbscissaeFollowTheSizesOfTheCoefficients) {
  const auto r = [](int64_t v) { return BigRat::from_i64(v); };
  const QPoly cubic{r(1), r(0), r(0), r(1)};  // x^3 + 1, positive for x > −1
  const auto near = [](const std::vector<double>& pts, double t) {
    return std::any_of(pts.begin(), pts.end(), [&](double a) { return std::fabs(a / t - 1) < 0.05; });
  };
  // x^2 + 10^17 trades its terms at 10^8.5: 1/8 and 8 times that, and 64
  // times beyond; none where P < 0.
  const std::vector<double> far =
      scaled_abscissae(cubic, QPoly{BigRat(BigInt::pow(BigInt(10), 17)), r(0), r(1)}, {r(1)});
  const double rho = std::sqrt(1e17);
  EXPECT_TRUE(near(far, rho / 8));
  EXPECT_TRUE(near(far, rho * 8));
  EXPECT_TRUE(near(far, rho * 64));
  EXPECT_TRUE(std::all_of(far.begin(), far.end(), [](double a) { return a > 0; }));
  // 10^-11·x + 1 has its break at 10^11.
  EXPECT_TRUE(near(scaled_abscissae(cubic, QPoly{r(1), BigRat(BigInt(1), BigInt::pow(BigInt(10), 11))}, {r(1)}),
                   8e11));
  // Coefficients of one size break within the check's own reach: only the
  // point far beyond, 64·400, on both sides where P > 0.
  const QPoly even{r(1), r(0), r(0), r(0), r(1)};
  const std::vector<double> own = scaled_abscissae(even, QPoly{r(2), r(1)}, {r(3), r(1)});
  ASSERT_EQ(own.size(), 2u);
  EXPECT_TRUE(near(own, 25600.0));
  EXPECT_TRUE(near(own, -25600.0));
}

TEST_F(EllipticTest, AFitMustLeadAsTheIntegrandAtInfinity) {
  // (−8·10^-11·x^2 + 10^-12·x − 3.5)/sqrt(P): the fit rounded the tiny
  // leading coefficient to 0 (its answer was off by a factor 2 beyond
  // 10^6). The x^0·sqrt(P) term carries it exactly, known before the fit:
  // −8·10^-11/(2·3/2), and F′ holds out to 10^9, the crossing 2·10^5 of
  // N's terms included.
  const ExprId tiny_lead = s("(-80*x^2 + x - 3500000000000)/(1000000000000*(2*x^3 + 5*x^2 - 9*x + 6))");
  const ExprId cubic = s("2*x^3 + 5*x^2 - 9*x + 6");
  const std::optional<ExprId> G = genus1_elliptic_higherkind_output(pool, zero, tiny_lead, cubic, x);
  ASSERT_TRUE(G);
  EXPECT_NE(text(*G).find(")) * -1/37500000000)"), std::string::npos) << text(*G);
  const ExprId g = pool.mul({tiny_lead, pool.func("sqrt", {cubic})});
  const ExprId dG = diff(*G, x, pool).value;
  for (double t : {1e5, 2e5, 1e6, 1e9}) {
    const std::optional<ArbBall> want = ball_at(g, t), have = ball_at(dG, t);
    ASSERT_TRUE(want && have);
    EXPECT_LT(std::fabs(have->mid_f64() / want->mid_f64() - 1.0), 1e-6) << t;
  }
  // A fit that held 4.5·10^-9·x·sqrt(P) beside (1.5·10^-5 of f at 3·10^8):
  // x·sqrt(P) grows faster than this integrand and stays out.
  const ExprId P = s("2*x^3 - 14/9*x^2 - 29/27*x + 7");
  const ExprId B = s("(-309538800*x^2 - 1125*x + 999)/(1350*x^3 - 1050*x^2 - 725*x + 4725)");
  const std::optional<ExprId> F = genus1_elliptic_higherkind_output(pool, zero, B, P, x);
  ASSERT_TRUE(F);
  EXPECT_FALSE(text(*F).find("x * sqrt") != std::string::npos) << text(*F);
  const ExprId f = pool.mul({B, pool.func("sqrt", {P})});
  const ExprId dF = diff(*F, x, pool).value;
  for (double t : {3e8, 1e12}) {
    const std::optional<ArbBall> want = ball_at(f, t), have = ball_at(dF, t);
    ASSERT_TRUE(want && have);
    EXPECT_LT(std::fabs(have->mid_f64() / want->mid_f64() - 1.0), 1e-6) << t;
  }
}

TEST_F(EllipticTest, TheCheckComparesAtScaledAbscissaeToTheIntegrandsOwnSize) {
  // f = (sqrt(P) + 10^-13·x^2·sqrt(P))′ answered sqrt(P): within 10^-7 of f
  // out to 400, and off by far more than f where the tiny term takes over.
  const std::vector<double> p{1, 0, 0, 1};
  const ExprId P = s("x^3 + 1");
  const ExprId f = diff(s("sqrt(x^3 + 1) + x^2*sqrt(x^3 + 1)/10000000000000"), x, pool).value;
  const ExprId wrong = s("sqrt(x^3 + 1)");
  EXPECT_TRUE(verify_elliptic_answer(pool, wrong, f, P, x));
  const auto r = [](int64_t v) { return BigRat::from_i64(v); };
  // f = (3/2 + (7/2)·10^-13·x^2 + 2·10^-13/x)·x^2/sqrt(P): N = 10^-13·(7x^4 + 2x) + 3x^2, D = 2P.
  const BigRat tiny(BigInt(1), BigInt::pow(BigInt(10), 13));
  const std::vector<double> scaled = scaled_abscissae(
      QPoly{r(1), r(0), r(0), r(1)}, QPoly{r(0), tiny * r(2), r(3), r(0), tiny * r(7)}, QPoly{r(2), r(0), r(0), r(2)});
  EXPECT_FALSE(verify_elliptic_answer(pool, wrong, f, P, x, nullptr, scaled));
  // The right answer passes them.
  EXPECT_TRUE(verify_elliptic_answer(pool, s("sqrt(x^3 + 1) + x^2*sqrt(x^3 + 1)/10000000000000"), f, P, x, nullptr,
                                     scaled));
}

TEST_F(EllipticTest, TheOneRadicalIntegratorClosesWithTheMethodsStep) {
  struct Case {
    const char* f;
    const char* step;
  };
  const Case cases[] = {
      {"1/sqrt(x^3 + x)", "genus1_elliptic_firstkind_output"},
      {"sqrt(x^3 + 1)", "genus1_elliptic_higherkind_output"},
      // An exact algebraic part exists: an exact route answers, not a fit
      // (the genus-1 method, tried first, with an empty residue divisor).
      {"x^5*sqrt(x^3 + 1)", "genus1_elliptic_log"},
      {"(3*x^2 - 1)/(2*sqrt(x^3 - x))", "genus1_elliptic_log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    const IntegrationAttempt a = integrate_algebraic(pool, e(c.f), x);
    const auto* done = std::get_if<IntegrationDone>(&a);
    ASSERT_NE(done, nullptr);
    const DerivationStep& last = done->result.log.steps().back();
    EXPECT_EQ(last.rule, c.step);
    EXPECT_EQ(last.after, done->result.value);
    EXPECT_TRUE(derivative_matches(done->result.value, e(c.f), 1e-6, 3));
    if (std::string(c.step) == "genus1_elliptic_log") {
      EXPECT_TRUE(is_antiderivative(e(c.f), done->result.value));
      EXPECT_EQ(text(done->result.value).find("Elliptic"), std::string::npos);
    }
  }
}

// The integrand's real poles are read exactly from D: beside P's roots (a
// zero of D shared with P is none of them), where P < 0 (none), and at
// 5.69·10^9 among small ones, each the double nearest to the zero.
TEST(IntegrandRealPoles, ExactZerosOfDWhereThePolynomialIsPositive) {
  const auto q = [](std::initializer_list<int64_t> c) {
    QPoly out;
    for (int64_t v : c) out.push_back(BigRat(BigInt(v)));
    return out;
  };
  // P = x^3 − 2 (positive beyond 2^(1/3)), D = (x − 2)(x + 1)(x^3 − 2):
  // the pole at −1 sits where P < 0, the cube root is P's.
  const QPoly p = q({-2, 0, 0, 1});
  EXPECT_EQ(integrand_real_poles(qpoly_mul(qpoly_mul(q({-2, 1}), q({1, 1})), p), p), std::vector<double>{2.0});
  // D = x^2 − 3: sqrt(3) only, to the double.
  EXPECT_EQ(integrand_real_poles(q({-3, 0, 1}), p), std::vector<double>{std::sqrt(3.0)});
  // a^2 − b^2·P for a = 391901x − 9, b = 3 on P = 3x^3 − 9x^2 − 9x − 3: one
  // real zero, 5688384958.5925...
  const QPoly a = q({-9, 391901}), P = q({-3, -9, -9, 3});
  const QPoly d = qpoly_sub(qpoly_mul(a, a), qpoly_mul(q({9}), P));
  const std::vector<double> far = integrand_real_poles(d, P);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_NEAR(far[0], 5688384958.5925467, 1e-5);
  EXPECT_TRUE(integrand_real_poles(q({1}), P).empty());
}

// Close to 0 and beside the roots of P, each point with f's own size there
// (the sum of its terms' sizes): P = x^3 − 1 is positive beyond 1 only, so
// 0 and the points below 1 are none. The root 1 is a double, placed
// exactly: checked down to 10^-5; 2^(1/3) is not: down to 10^-4 of it.
TEST(SizedCheckPoints, ZeroAndBesideEachRootOnItsRealSide) {
  const auto q = [](std::initializer_list<int64_t> c) {
    QPoly out;
    for (int64_t v : c) out.push_back(BigRat(BigInt(v)));
    return out;
  };
  const std::vector<std::pair<double, double>> cubic = sized_check_points(q({-1, 0, 0, 1}), q({1}), q({1}), {});
  ASSERT_EQ(cubic.size(), 2u);
  for (const auto& [t, size] : cubic) {
    EXPECT_GT(t, 1.0);
    // P(1 + e) = 3e + 3e^2 + e^3, without the cancellation of t^3 − 1.
    const double e = t - 1.0;
    EXPECT_NEAR(size, std::sqrt(3.0 * e + 3.0 * e * e + e * e * e), 1e-9 * size) << t;
  }
  EXPECT_NEAR(cubic.back().first, 1.0 + 1e-5, 1e-15);
  const std::vector<std::pair<double, double>> irrational = sized_check_points(q({-2, 0, 0, 1}), q({1}), q({1}), {});
  ASSERT_EQ(irrational.size(), 2u);
  EXPECT_NEAR(irrational.back().first, std::cbrt(2.0) * (1.0 + 1e-4), 1e-12);
  // P = x^3 + 1, N = 10^6·x − 1, D = 2: at 0 the size is 1/2 (f's value),
  // beside −1 on its right at 10^-5 it is (10^6·(1 − 10^-5) + 1)·sqrt(P)/2,
  // not |N| there.
  const std::vector<std::pair<double, double>> mixed = sized_check_points(q({1, 0, 0, 1}), q({-1, 1000000}), q({2}), {});
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].first, 0.0);
  EXPECT_DOUBLE_EQ(mixed[0].second, 0.5);
  EXPECT_NEAR(mixed[2].first, -1.0 + 1e-5, 1e-15);
  const double e = 1e-5, p = 3.0 * e - 3.0 * e * e + e * e * e;
  EXPECT_NEAR(mixed[2].second, (1e6 * (1.0 - e) + 1.0) * std::sqrt(p) / 2.0, 1e-6 * mixed[2].second);
}

// A point with its method's size holds the gap to that size, however small
// f is there beside the scale: (x^2·sqrt(P))′ + 10^-9/sqrt(P) answered by
// x^2·sqrt(P) is 10^-9 off at 0, all of f there, and within 10^-7 of the
// scale everywhere else.
TEST_F(EllipticTest, SizedPointsHoldTheGapToTheSizeGiven) {
  const ExprId P = s("x^3 + 1");
  const ExprId f = s("2*x*sqrt(x^3 + 1) + 3*x^4/(2*sqrt(x^3 + 1)) + 1/(1000000000*sqrt(x^3 + 1))");
  const ExprId wrong = s("x^2*sqrt(x^3 + 1)");
  EXPECT_TRUE(verify_elliptic_answer(pool, wrong, f, P, x));
  EXPECT_FALSE(verify_elliptic_answer(pool, wrong, f, P, x, nullptr, {}, {{0.0, 1e-9}}));
  // It is the antiderivative of f less that term, at 0 and 10^-8 beside
  // the root −1 (judged in balls there) alike.
  EXPECT_TRUE(verify_elliptic_answer(pool, wrong, s("2*x*sqrt(x^3 + 1) + 3*x^4/(2*sqrt(x^3 + 1))"), P, x, nullptr, {},
                                     {{0.0, 1e-9}, {-1.0 + 1e-8, 8660.0}}));
}

}  // namespace
}  // namespace quorvane
