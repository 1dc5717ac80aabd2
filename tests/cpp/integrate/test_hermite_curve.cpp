// Hermite reduction on y^n = P(x): fixed reductions worked by hand, the
// refusals, and on random integrands the identity f = G′ + R checked at real
// points by differentiating G numerically (no derivation code of ours), with
// every remainder coefficient of squarefree denominator.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/integrate/algebraic/hermite_curve.hpp"
#include "core/curves/integral_basis.hpp"
#include "tests/cpp/support/field_fixtures.hpp"

namespace quorvane {
namespace {

using test::qp_int;
using test::qpoly_text;

RatFn frac(std::vector<int64_t> num, std::vector<int64_t> den) { return RatFn(qp_int(std::move(num)), qp_int(std::move(den))); }

TEST(HermiteReduceOnCurve, HandWorkedReductions) {
  const QPoly cubic = qp_int({1, 0, 0, 1});  // x^3 + 1
  struct Case {
    const char* name;
    uint64_t n;
    QPoly p;
    std::vector<RatFn> f, g, r;
  };
  const std::vector<Case> cases = {
      {"nothing to do", 2, cubic, {}, {RatFn(), RatFn()}, {RatFn(), RatFn()}},
      {"all zero", 2, cubic, {RatFn(), RatFn()}, {RatFn(), RatFn()}, {RatFn(), RatFn()}},
      {"1/x^2", 2, cubic, {frac({1}, {0, 0, 1})}, {frac({-1}, {0, 1}), RatFn()}, {RatFn(), RatFn()}},
      // y/x^2: one step leaves 3x/(2(x^3 + 1)), a simple pole set.
      {"y/x^2 on x^3 + 1", 2, cubic, {RatFn(), frac({1}, {0, 0, 1})}, {RatFn(), frac({-1}, {0, 1})},
       {RatFn(), frac({0, 3}, {2, 0, 0, 2})}},
      {"y/x^2 on y^2 = x", 2, qp_int({0, 1}), {RatFn(), frac({1}, {0, 0, 1})}, {RatFn(), frac({-2}, {0, 1})},
       {RatFn(), RatFn()}},
      {"squarefree denominators stay", 2, cubic, {frac({1}, {-1, 1}), frac({2}, {0, 1})}, {RatFn(), RatFn()},
       {frac({1}, {-1, 1}), frac({2}, {0, 1})}},
      // Poles of e·H at the roots of P do not count against progress: the
      // order along x − 2 goes 3 → 2 → 1 while x^3 + 1 enters the
      // denominator. G and R solved independently (SymPy, undetermined
      // coefficients of G = (a/(x − 2)^2 + b/(x − 2))·y).
      {"y/(x - 2)^3 on x^3 + 1", 2, cubic, {RatFn(), frac({1}, {-8, 12, -6, 1})},
       {RatFn(), frac({1, -2}, {24, -24, 6})}, {RatFn(), frac({2, 1, 2}, {-24, 12, 0, -24, 12})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = hermite_reduce_on_curve(c.n, c.p, c.f);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->algebraic_part, c.g);
    EXPECT_EQ(out->remainder, c.r);
  }
}

TEST(HermiteReduceOnCurve, Refusals) {
  const QPoly cubic = qp_int({1, 0, 0, 1});
  const std::vector<RatFn> f = {frac({1}, {0, 0, 1})};
  EXPECT_FALSE(hermite_reduce_on_curve(0, cubic, f).has_value());
  EXPECT_FALSE(hermite_reduce_on_curve(1, cubic, f).has_value());
  // A coefficient at y^2 = P is not reduced, so G′ + R cannot give it back.
  EXPECT_FALSE(hermite_reduce_on_curve(2, cubic, {RatFn(), RatFn(), frac({1}, {0, 0, 1})}).has_value());
  // y^2/x^2 on y^3 = x^2 (x − 1): its coordinate 1/x on y^2/x is simple, but
  // the power-basis coefficient 1/x^2 of the remainder is not squarefree.
  EXPECT_FALSE(hermite_reduce_on_curve(3, qp_int({0, 0, -1, 1}), {RatFn(), RatFn(), frac({1}, {0, 0, 1})}).has_value());
}

double value_at(const QPoly& p, double x) {
  double v = 0;
  for (size_t i = p.size(); i-- > 0;) v = v * x + p[i].to_double();
  return v;
}
double value_at(const RatFn& r, double x) { return value_at(r.numerator(), x) / value_at(r.denominator(), x); }
// Σ c_i(x)·P(x)^(i/n), the real branch where P(x) > 0.
double element_at(const std::vector<RatFn>& c, uint64_t n, const QPoly& p, double x) {
  const double y = std::pow(value_at(p, x), 1.0 / static_cast<double>(n));
  double v = 0;
  for (size_t i = c.size(); i-- > 0;) v = v * y + value_at(c[i], x);
  return v;
}

// d/dx Σ G_i·y^i at x by the five-point stencil, against f − R.
void expect_identity_at_points(uint64_t n, const QPoly& p, const std::vector<RatFn>& f,
                               const CurveHermiteReduction& out, const std::vector<double>& poles) {
  int checked = 0;
  for (double x : {-2.7, -1.3, 0.4, 0.9, 1.6, 2.3, 3.1, 4.4}) {
    if (value_at(p, x) < 0.3) continue;
    bool near_pole = false;
    for (double c : poles) near_pole |= std::abs(x - c) < 0.3;
    if (near_pole) continue;
    const double h = 1e-3;
    const auto g = [&](double t) { return element_at(out.algebraic_part, n, p, t); };
    const double derivative = (-g(x + 2 * h) + 8 * g(x + h) - 8 * g(x - h) + g(x - 2 * h)) / (12 * h);
    const double expected = element_at(f, n, p, x) - element_at(out.remainder, n, p, x);
    EXPECT_NEAR(derivative, expected, 1e-6 * (std::abs(expected) + 1)) << "at x = " << x;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// Poles away from the branch points: the reduction always succeeds there.
TEST(HermiteReduceOnCurve, RandomIntegrandsDifferentiateBack) {
  struct Curve {
    uint64_t n;
    QPoly p;
  };
  const std::vector<Curve> curves = {
      {2, qp_int({1, 0, 0, 1})},       // y^2 = x^3 + 1
      {2, qp_int({3, -1, 0, 0, 2})},   // y^2 = 2x^4 − x + 3
      {3, qp_int({3, 0, 1})},          // y^3 = x^2 + 3
      {3, qp_int({-2, 0, 0, 1})},      // y^3 = x^3 − 2
      {4, qp_int({1, 1, 0, 0, 1})},    // y^4 = x^4 + x + 1
  };
  std::mt19937_64 rng(41112);
  std::uniform_int_distribution<int64_t> coeff(-3, 3), power(1, 3), pole(0, 3);
  const int64_t pole_points[] = {2, -3, 5, -4};  // roots of none of the P above
  for (const Curve& curve : curves) {
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<RatFn> f(curve.n);
      std::vector<double> poles;
      for (uint64_t i = 0; i < curve.n; ++i) {
        const int64_t c = pole_points[pole(rng)], d = pole_points[pole(rng)];
        poles.push_back(static_cast<double>(c));
        poles.push_back(static_cast<double>(d));
        const QPoly den = qpoly_mul(qpoly_pow(qp_int({-c, 1}), static_cast<uint32_t>(power(rng))),
                                    qpoly_pow(qp_int({-d, 1}), static_cast<uint32_t>(power(rng))));
        f[i] = RatFn(qp_int({coeff(rng), coeff(rng), coeff(rng)}), den);
      }
      SCOPED_TRACE("y^" + std::to_string(curve.n) + " = " + qpoly_text(curve.p) + ", trial " +
                   std::to_string(trial));
      const auto out = hermite_reduce_on_curve(curve.n, curve.p, f);
      ASSERT_TRUE(out.has_value());
      for (const RatFn& r : out->remainder) {
        const QPoly& s = r.denominator();
        EXPECT_LT(qpoly_degree(qpoly_gcd(s, qpoly_derivative(s))), 1) << qpoly_text(s);
      }
      expect_identity_at_points(curve.n, curve.p, f, *out, poles);
    }
  }
}

// Poles at the branch points (roots of P): the twist e has a simple pole
// there too, and the basis denominators δ_i sit there.
TEST(HermiteReduceOnCurve, PolesAtBranchPoints) {
  struct Case {
    uint64_t n;
    QPoly p;
    std::vector<RatFn> f;
  };
  const std::vector<Case> cases = {
      {2, qp_int({0, 2, 3, 1}), {RatFn(), frac({1}, {0, 0, 0, 1})}},
      {2, qp_int({0, 2, 3, 1}), {frac({1}, {0, 0, 1}), frac({1, 1}, {0, 0, 1})}},
      {3, qp_int({0, 1, 0, 1}), {RatFn(), frac({1}, {0, 0, 1}), frac({2}, {0, 0, 0, 1})}},
      {4, qp_int({0, 1, 1}), {frac({1}, {0, 0, 1}), RatFn(), frac({1}, {0, 0, 0, 1}), frac({1}, {-1, 0, 0, 0, 1})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qpoly_text(c.p));
    const auto out = hermite_reduce_on_curve(c.n, c.p, c.f);
    ASSERT_TRUE(out.has_value());
    expect_identity_at_points(c.n, c.p, c.f, *out, {0.0, -1.0, -2.0, 1.0});
  }
}

// Curves (y + s(x))^n = P(x) given by their coefficients in y: radical
// curves in disguise, so the real branch y = P^(1/n) − s is at hand for the
// numeric check while the reduction runs in the van Hoeij basis.
struct DisguisedCurve {
  const char* name;
  uint32_t n;
  QPoly p, s;

  std::vector<QPoly> coefficients() const {
    std::vector<QPoly> q(n + 1);
    for (uint32_t j = 0; j <= n; ++j) q[j] = qpoly_scale(qpoly_pow(s, n - j), BigRat(BigInt::binomial(n, j)));
    q[0] = qpoly_sub(q[0], p);
    return q;
  }
  double y_at(double x) const {
    return std::pow(value_at(p, x), 1.0 / static_cast<double>(n)) - value_at(s, x);
  }
};

double general_element_at(const std::vector<RatFn>& c, const DisguisedCurve& curve, double x) {
  const double y = curve.y_at(x);
  double v = 0;
  for (size_t i = c.size(); i-- > 0;) v = v * y + value_at(c[i], x);
  return v;
}

void expect_general_identity(const DisguisedCurve& curve, const std::vector<RatFn>& f, const CurveHermiteReduction& out) {
  int checked = 0;
  for (double x : {-2.7, -1.3, 0.4, 0.9, 1.6, 2.3, 3.1, 4.4}) {
    if (value_at(curve.p, x) < 0.3 || std::abs(x) < 0.3 || std::abs(x - 2) < 0.3 || std::abs(x + 3) < 0.3) continue;
    const double h = 1e-3;
    const auto g = [&](double t) { return general_element_at(out.algebraic_part, curve, t); };
    const double derivative = (-g(x + 2 * h) + 8 * g(x + h) - 8 * g(x - h) + g(x - 2 * h)) / (12 * h);
    const double expected = general_element_at(f, curve, x) - general_element_at(out.remainder, curve, x);
    EXPECT_NEAR(derivative, expected, 1e-6 * (std::abs(expected) + 1)) << "at x = " << x;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// Poles prime to the discriminant (first kind: x − 2, x + 3) and poles at its
// roots (second kind: x on the cusps, x^3 + 1 on the smooth curve). Each
// reduction must succeed: a first-kind step adds simple poles at the roots of
// the discriminant through the basis' derivatives, which must not stop it.
TEST(HermiteReduceOnCurveGeneral, DifferentiatesBackOnDisguisedRadicalCurves) {
  const QPoly x = qp_int({0, 1});
  const std::vector<DisguisedCurve> curves = {
      {"(y + x)^2 = x^3 + 1", 2, qp_int({1, 0, 0, 1}), x},
      {"(y + x)^2 = x^3", 2, qp_int({0, 0, 0, 1}), x},
      {"(y + x)^3 = x^2 (x + 1)", 3, qp_int({0, 0, 1, 1}), x},
  };
  struct Integrand {
    const char* name;
    std::vector<RatFn> f;
  };
  const std::vector<Integrand> integrands = {
      {"y/(x - 2)^3", {RatFn(), frac({1}, {-8, 12, -6, 1})}},
      {"(1 + x y)/((x - 2)^2 (x + 3)^2)", {frac({1}, {36, -12, -11, 2, 1}), frac({0, 1}, {36, -12, -11, 2, 1})}},
      {"y/x^3", {RatFn(), frac({1}, {0, 0, 0, 1})}},
      {"(x + y)/x^4", {frac({0, 1}, {0, 0, 0, 0, 1}), frac({1}, {0, 0, 0, 0, 1})}},
      {"y/(x^3 + 1)^2", {RatFn(), frac({1}, {1, 0, 0, 2, 0, 0, 1})}},
  };
  for (const DisguisedCurve& curve : curves) {
    for (const Integrand& integrand : integrands) {
      SCOPED_TRACE(std::string(curve.name) + ": " + integrand.name);
      const auto out = hermite_reduce_on_curve_general(curve.coefficients(), integrand.f);
      ASSERT_TRUE(out.has_value());
      ASSERT_EQ(out->algebraic_part.size(), curve.n);
      ASSERT_EQ(out->remainder.size(), curve.n);
      expect_general_identity(curve, integrand.f, *out);
    }
  }
}

TEST(HermiteReduceOnCurveGeneral, NothingToReduceAndRefusals) {
  const std::vector<QPoly> smooth = {qp_int({-1, 0, 1, -1}), qp_int({0, 2}), qp_int({1})};  // (y + x)^2 = x^3 + 1
  // Coordinates with squarefree denominators: no step, G = 0, R = f padded.
  const std::vector<RatFn> f = {frac({1}, {-2, 1})};
  const auto out = hermite_reduce_on_curve_general(smooth, f);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->algebraic_part, (std::vector<RatFn>{RatFn(), RatFn()}));
  EXPECT_EQ(out->remainder, (std::vector<RatFn>{f[0], RatFn()}));
  // Degree 1 in y, or constant in y.
  EXPECT_FALSE(hermite_reduce_on_curve_general({qp_int({0, 1}), qp_int({1})}, f).has_value());
  // A coefficient at y^2 is not an element the reduction gives back.
  EXPECT_FALSE(hermite_reduce_on_curve_general(smooth, {RatFn(), RatFn(), frac({1}, {4, -4, 1})}).has_value());
}

// On y^2 = P with P squarefree both reductions run in the basis 1, y and
// must agree.
TEST(HermiteReduceOnCurveGeneral, AgreesWithTheRadicalReductionOnSquarefreeRadicands) {
  const QPoly p = qp_int({1, 0, 0, 1});
  const std::vector<std::vector<RatFn>> integrands = {
      {RatFn(), frac({1}, {-8, 12, -6, 1})},
      {frac({1}, {0, 0, 1}), frac({2, 1}, {0, 0, 0, 1})},
  };
  for (const auto& f : integrands) {
    const auto radical = hermite_reduce_on_curve(2, p, f);
    const auto general = hermite_reduce_on_curve_general(radical_modulus(2, p), f);
    ASSERT_TRUE(radical.has_value());
    ASSERT_TRUE(general.has_value());
    EXPECT_EQ(general->algebraic_part, radical->algebraic_part);
    EXPECT_EQ(general->remainder, radical->remainder);
  }
}

}  // namespace
}  // namespace quorvane
