// Smale certification: the alpha estimate on closed forms, enclosures that
// hold the exact root (rational roots, so containment is decided exactly),
// their radius of at least twice the proven Newton step with the double
// evaluation's rounding counted, and points that are not certified saying
// so.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>

#include "core/solver/smale_certify.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/ball_check.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

TEST(SmaleCertify, SquareRootOfTwo) {
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {2}}, {rat(-2), {0}}})};
  const double x = std::sqrt(2.0);
  const CertifiedSolution s = certify_solution(f, {x}, 128);
  EXPECT_TRUE(s.smale_certified);
  ASSERT_TRUE(s.smale_alpha);
  // α = β·γ with γ = 1/(2x) (the quadratic coefficient over f'): β about 1e-16.
  EXPECT_LT(*s.smale_alpha, 1e-15);
  // The residual at the double point itself, x² − 2 there exactly (the
  // doubles' x·x − 2 rounds it to 4.4e-16).
  const BigRat at = BigFloat(x, 53).to_rational();
  EXPECT_EQ(s.max_residual, coefficient_f64(at * at - BigRat(BigInt(int64_t{2}))));
  ASSERT_EQ(s.enclosures.size(), 1u);
  EXPECT_EQ(s.enclosures[0].prec(), 128u);
  // The enclosure holds √2 (as a 256-bit ball strictly inside it), and its
  // radius is at least the distance from the double.
  std::optional<ArbBall> root = ArbBall::from_f64(2.0, 256).sqrt();
  ASSERT_TRUE(root);
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root->lo().to_rational()));
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root->hi().to_rational()));
  EXPECT_LT(s.enclosures[0].rad_f64(), 1e-15);
}

TEST(SmaleCertify, TheRadiusAndTheResidualCountTheRoundingOfTheEvaluation) {
  // x − (10^20 + 1) at x = 10^20: in doubles the residual is 0 (the
  // coefficient rounds to 10^20), in truth 1, which max_residual says. The
  // enclosure must reach the root at distance 1, beyond any cap of 0.05.
  const BigRat root(BigInt::pow(BigInt(int64_t{10}), 20) + BigInt(int64_t{1}));
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {1}}, {-root, {0}}})};
  const CertifiedSolution s = certify_solution(f, {1e20}, 128);
  EXPECT_EQ(s.max_residual, 1.0);
  EXPECT_TRUE(s.smale_certified);
  EXPECT_TRUE(testing_ball::holds(s.enclosures[0], root));
  EXPECT_GE(s.enclosures[0].rad_f64(), 2.0);  // 2β, β = 1 exactly
  EXPECT_LT(s.enclosures[0].rad_f64(), 2.01);
}

TEST(SmaleCertify, TheResidualIsTheExactValueNearestDouble) {
  // x/10 − 1/20 and x·y/10 + y − 3/10 (coefficients inexact in binary):
  // at x = 1/2 the value is exactly 0, whose ball settles at no precision;
  // one unit of the last place off, the residual is the exact value's
  // nearest double, however small.
  const std::vector<GbPoly> f = {gb(2, {{rat(1, 10), {1, 0}}, {rat(-1, 20), {0, 0}}}),
                                 gb(2, {{rat(1, 10), {1, 1}}, {rat(1), {0, 1}}, {rat(-3, 10), {0, 0}}})};
  const double y = 6.0 / 21.0;  // the root's y is 2/7, inexact in binary
  struct Case {
    double x;
    BigRat first;  // f_0 there, exactly
  };
  const double above = std::nextafter(0.5, 1.0);
  for (const Case& c : {Case{0.5, BigRat()}, Case{above, BigFloat(above, 53).to_rational() * rat(1, 10) - rat(1, 20)}}) {
    const BigRat at_x = BigFloat(c.x, 53).to_rational(), at_y = BigFloat(y, 53).to_rational();
    const BigRat second = at_x * at_y * rat(1, 10) + at_y - rat(3, 10);
    const double expected = std::max(std::fabs(coefficient_f64(c.first)), std::fabs(coefficient_f64(second)));
    EXPECT_EQ(exact_point_residual(f, {c.x, y}), expected) << c.x;
    const std::vector<GbPoly> first_alone = {f[0]};
    EXPECT_EQ(exact_point_residual(first_alone, {c.x, y}), std::fabs(coefficient_f64(c.first))) << c.x;
  }
  // Not 0, though a 128-bit ball about it holds 0: x/10 − (1/20 + 2^-100).
  const BigRat tiny(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{2}), 100));
  const std::vector<GbPoly> near = {gb(1, {{rat(1, 10), {1}}, {-(rat(1, 20) + tiny), {0}}})};
  EXPECT_EQ(exact_point_residual(near, {0.5}), std::ldexp(1.0, -100));
}

TEST(SmaleCertify, SingularPointsAreNotCertifiedAndClaimNothing) {
  // A double root: J = 0, α absent.
  const std::vector<GbPoly> square = {gb(1, {{rat(1), {2}}, {rat(-2), {1}}, {rat(1), {0}}})};
  const CertifiedSolution d = certify_solution(square, {1.0}, 64);
  EXPECT_FALSE(d.smale_alpha);
  EXPECT_FALSE(d.smale_certified);
  // A triple root met where refinement stops (residual below 1e-12, 5e-5
  // from the root): an enclosure of radius 1e-6 would miss the root; the
  // uncertified point's has infinite radius.
  const std::vector<GbPoly> cube = {gb(1, {{rat(1), {3}}, {rat(-3), {2}}, {rat(3), {1}}, {rat(-1), {0}}})};
  const CertifiedSolution t = certify_solution(cube, {1.00005}, 128);
  EXPECT_FALSE(t.smale_certified);
  EXPECT_TRUE(std::isinf(t.enclosures[0].rad_f64()));
  EXPECT_TRUE(testing_ball::holds(t.enclosures[0], rat(1)));
  EXPECT_NEAR(t.max_residual, std::pow(5e-5, 3), 1e-15);
}

TEST(SmaleCertify, EnclosuresHoldTheExactIntersectionsOfLines) {
  // Products of lines meet at rational points; a certified enclosure of a
  // double near one holds it exactly.
  std::mt19937_64 rng(41);
  for (int round = 0; round < 10; ++round) {
    const std::vector<test::AffineForm> l1 = test::random_forms(rng, 1, 2), l2 = test::random_forms(rng, 1, 2);
    const test::AffineForm& a = l1[0];
    const test::AffineForm& b = l2[0];
    const int64_t det = a.a[0] * b.a[1] - a.a[1] * b.a[0];
    if (det == 0) continue;
    const BigRat px(BigInt(-a.c * b.a[1] + b.c * a.a[1]), BigInt(det));
    const BigRat py(BigInt(-a.a[0] * b.c + b.a[0] * a.c), BigInt(det));
    // A quadratic system through the point: (line 1)·(x + 7), (line 2)·(y − 9).
    const std::vector<GbPoly> f = {GbPoly::mul(test::affine_poly(a), test::affine_poly({{1, 0}, 7})),
                                   GbPoly::mul(test::affine_poly(b), test::affine_poly({{0, 1}, -9}))};
    const CertifiedSolution s = certify_solution(f, {coefficient_f64(px), coefficient_f64(py)}, 96);
    ASSERT_TRUE(s.smale_certified) << round;
    EXPECT_TRUE(testing_ball::holds(s.enclosures[0], px)) << round;
    EXPECT_TRUE(testing_ball::holds(s.enclosures[1], py)) << round;
    EXPECT_EQ(s.enclosures[1].prec(), 96u);
  }
}

TEST(SmaleCertify, AFarPointIsNotCertified) {
  // x² − 2 at 1: β = 1/2, ‖J⁻¹‖ = 1/2 and the quadratic coefficient 1, so
  // γ = 1/2 and α = 1/4: not certified, and its enclosure claims nothing.
  const std::vector<GbPoly> f = {gb(1, {{rat(1), {2}}, {rat(-2), {0}}})};
  const CertifiedSolution s = certify_solution(f, {1.0}, 128);
  ASSERT_TRUE(s.smale_alpha);
  EXPECT_GE(*s.smale_alpha, 0.25);
  EXPECT_NEAR(*s.smale_alpha, 0.25, 1e-7);
  EXPECT_FALSE(s.smale_certified);
  EXPECT_TRUE(std::isinf(s.enclosures[0].rad_f64()));
  EXPECT_EQ(s.max_residual, 1.0);
}

// γ bounds (‖J⁻¹‖·‖D^k F‖/k!)^(1/(k − 1)) over every order k, each norm the
// sum of the Taylor coefficients' sizes of order k: at 0 the polynomials are
// their own Taylor expansions, so α is known by hand (to the 30 bits of the
// upper bounds' mantissas).
TEST(SmaleCertify, GammaCountsEveryDerivativeOrder) {
  struct Case {
    const char* name;
    std::vector<GbPoly> system;
    std::vector<double> point;
    double alpha;
  };
  const std::vector<Case> cases = {
      // β = 1, ‖J⁻¹‖ = 1/4, no quadratic term: the cubic gives γ = 1/2. A
      // second-derivative estimate (0 here) certified 0 with radius 2,
      // though −x³ + 4x − 4 < 0 on all of [−2, 2].
      {"cubic rules", {gb(1, {{rat(-1), {3}}, {rat(4), {1}}, {rat(-4), {0}}})}, {0.0}, 0.5},
      // β = 1/1000, γ = 16^(1/3).
      {"quartic rules", {gb(1, {{rat(16), {4}}, {rat(1), {1}}, {rat(-1, 1000), {0}}})}, {0.0}, std::cbrt(16.0) / 1000},
      // β = 1/50, J = I; order 3 holds 4y³ and 9x²y: γ = √9.
      {"cubic terms of two variables",
       {gb(2, {{rat(1), {1, 0}}, {rat(4), {0, 3}}, {rat(-1, 100), {0, 0}}}),
        gb(2, {{rat(1), {0, 1}}, {rat(9), {2, 1}}, {rat(-1, 50), {0, 0}}})},
       {0.0, 0.0},
       0.06},
      // β = 1/100, J = I; order 2 sums 3xy and 5y² in one equation: γ = 8.
      {"mixed second order",
       {gb(2, {{rat(1), {1, 0}}, {rat(3), {1, 1}}, {rat(5), {0, 2}}, {rat(-1, 100), {0, 0}}}),
        gb(2, {{rat(1), {0, 1}}, {rat(-1, 100), {0, 0}}})},
       {0.0, 0.0},
       0.08},
  };
  for (const Case& c : cases) {
    const CertifiedSolution s = certify_solution(c.system, c.point, 128);
    ASSERT_TRUE(s.smale_alpha) << c.name;
    EXPECT_GE(*s.smale_alpha, c.alpha) << c.name;  // an upper bound
    EXPECT_NEAR(*s.smale_alpha, c.alpha, 1e-7 * c.alpha) << c.name;
    EXPECT_EQ(s.smale_certified, c.alpha < 0.125) << c.name;
  }
}

TEST(SmaleCertify, APointBetweenClustersOfRootsIsNotCertified) {
  // Roots −0.00596, −5.53·10^-6, 1.11·10^-6, 2.41·10^-5 and 9.26·10^9; at
  // −0.0029528 the second derivative alone gave α = 0.023 and the enclosure
  // [−0.00589, −1.7·10^-5], which holds no root; the cubic term makes α
  // about 0.49.
  const BigRat roots[] = {rat(-149, 25000), rat(-553, 100000000), rat(111, 100000000), rat(241, 10000000),
                          rat(9260000000)};
  GbPoly f = gb(1, {{rat(1), {0}}});
  for (const BigRat& r : roots) f = GbPoly::mul(f, gb(1, {{rat(1), {1}}, {-r, {0}}}));
  const CertifiedSolution bogus = certify_solution({f}, {-0.0029528148124995665}, 128);
  ASSERT_TRUE(bogus.smale_alpha);
  EXPECT_GT(*bogus.smale_alpha, 0.4);
  EXPECT_FALSE(bogus.smale_certified);
  // At each root's double the certificate holds and its enclosure holds the root.
  for (const BigRat& r : roots) {
    const CertifiedSolution s = certify_solution({f}, {coefficient_f64(r)}, 128);
    EXPECT_TRUE(s.smale_certified) << r.to_string();
    EXPECT_TRUE(testing_ball::holds(s.enclosures[0], r)) << r.to_string();
  }
}

// Whether some root (a point of rationals) lies in every enclosure of s.
bool holds_a_root(const CertifiedSolution& s, const std::vector<std::vector<BigRat>>& roots) {
  for (const std::vector<BigRat>& root : roots) {
    bool all = true;
    for (size_t k = 0; k < root.size() && all; ++k) all = testing_ball::holds(s.enclosures[k], root[k]);
    if (all) return true;
  }
  return false;
}

// ±m·10^e with a three-digit m.
BigRat random_root(std::mt19937_64& rng, int lowest, int highest) {
  const int64_t m = 100 + static_cast<int64_t>(rng() % 900);
  const int e = lowest + static_cast<int>(rng() % static_cast<uint64_t>(highest - lowest + 1)) - 2;
  const BigInt power = BigInt::pow(BigInt(int64_t{10}), static_cast<uint64_t>(e < 0 ? -e : e));
  const BigInt num(rng() % 2 == 0 ? m : -m);
  return e < 0 ? BigRat(num, power) : BigRat(num * power, BigInt(int64_t{1}));
}

// No certified point lies outside its radius of a true root, wherever it is
// asked: at the roots, between them, and at points near them, for roots over
// many decades (some in a cluster beside a far one) and for intersections
// of lines, a cubic against a quadratic.
TEST(SmaleCertify, CertifiedPointsAreWithinTheirRadiusOfARoot) {
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  size_t certified = 0, asked = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<BigRat> roots;
    const bool clustered = round % 2 == 1;
    const size_t degree = 3 + rng() % 4;
    for (size_t i = 0; i < degree; ++i) {
      roots.push_back(clustered && i + 1 == degree ? random_root(rng, 5, 11)
                      : clustered                  ? random_root(rng, -8, -2)
                                                   : random_root(rng, -9, 10));
    }
    std::sort(roots.begin(), roots.end(), [](const BigRat& a, const BigRat& b) { return a < b; });
    if (std::adjacent_find(roots.begin(), roots.end(), [](const BigRat& a, const BigRat& b) { return a == b; }) !=
        roots.end()) {
      continue;
    }
    GbPoly f = gb(1, {{rat(1), {0}}});
    for (const BigRat& r : roots) f = GbPoly::mul(f, gb(1, {{rat(1), {1}}, {-r, {0}}}));
    std::vector<double> points;
    for (size_t i = 0; i < roots.size(); ++i) {
      const double r = coefficient_f64(roots[i]);
      points.push_back(r);
      for (int j = 0; j < 6; ++j) points.push_back(r * (1 + (unit(rng) - 0.5) * std::pow(10.0, -12 * unit(rng))));
      if (i + 1 < roots.size()) {
        const double s = coefficient_f64(roots[i + 1]);
        points.push_back((r + s) / 2);
        if ((r < 0) == (s < 0)) points.push_back(std::copysign(std::sqrt(r * s), r));
      }
    }
    std::vector<std::vector<BigRat>> exact;
    for (const BigRat& r : roots) exact.push_back({r});
    for (double x : points) {
      const CertifiedSolution s = certify_solution({f}, {x}, 128);
      ++asked;
      if (!s.smale_certified) continue;
      ++certified;
      EXPECT_TRUE(holds_a_root(s, exact)) << "round " << round << " at " << x << " alpha " << *s.smale_alpha;
    }
  }
  for (int round = 0; round < 10; ++round) {
    // (l1·l2·l3, l4·l5): the roots are the intersections of a line of each.
    const std::vector<test::AffineForm> first = test::random_forms(rng, 3, 2), second = test::random_forms(rng, 2, 2);
    std::vector<std::vector<BigRat>> roots;
    bool degenerate = false;
    for (const test::AffineForm& a : first) {
      for (const test::AffineForm& b : second) {
        const int64_t det = a.a[0] * b.a[1] - a.a[1] * b.a[0];
        if (det == 0) degenerate = true;
        if (det == 0) continue;
        roots.push_back({BigRat(BigInt(-a.c * b.a[1] + b.c * a.a[1]), BigInt(det)),
                         BigRat(BigInt(-a.a[0] * b.c + b.a[0] * a.c), BigInt(det))});
      }
    }
    if (degenerate) continue;  // a curve of solutions, or none
    const std::vector<GbPoly> f = {test::product_of(first), test::product_of(second)};
    for (size_t i = 0; i < roots.size(); ++i) {
      const double x = coefficient_f64(roots[i][0]), y = coefficient_f64(roots[i][1]);
      for (int j = 0; j < 6; ++j) {
        const double spread = j == 0 ? 0.0 : std::pow(10.0, -8 * unit(rng));
        const std::vector<double> at = {x + (unit(rng) - 0.5) * spread, y + (unit(rng) - 0.5) * spread};
        const CertifiedSolution s = certify_solution(f, at, 128);
        ++asked;
        if (!s.smale_certified) continue;
        ++certified;
        EXPECT_TRUE(holds_a_root(s, roots)) << "round " << round << " at " << at[0] << ", " << at[1];
      }
    }
  }
  // Most points asked are roots' doubles or near them: the property is not
  // met by certifying nothing.
  EXPECT_GT(certified, asked / 4);
}

// The same test at points off the real line: the polydisc of radius 2β
// about the point holds exactly one root. Coordinates of very different
// sizes make the terms' own Taylor bounds (at the largest |z_v|) too coarse;
// the expansion at the point proves it.
TEST(SmaleCertify, AtComplexPointsThePolydiscHoldsTheRoot) {
  test::PolyText p({"x", "y"});
  struct Case {
    const char* name;
    std::vector<GbPoly> system;
    ComplexPoint point;
    ComplexPoint root;  // empty: no certificate
  };
  // 10^6·y³ + y − 10^-5 has its real root r near 10^-5; the point stands
  // 10^-12 off it.
  double r = 1e-5;
  for (int i = 0; i < 20; ++i) r -= (1e6 * r * r * r + r - 1e-5) / (3e6 * r * r + 1);
  const std::vector<GbPoly> spread = p({"x^2 + 10^16", "10^6*y^3 + y - 1/100000"});
  const Case cases[] = {
      {"i on a line", p({"x^2 + 1", "y - x"}), {Complex{1e-12, 1.0}, Complex{0.0, 1.0 + 1e-12}},
       {Complex{0.0, 1.0}, Complex{0.0, 1.0}}},
      {"10^8 i beside 10^-5", spread, {Complex{0.0, 1e8}, Complex{r + 1e-12, 0.0}}, {Complex{0.0, 1e8}, Complex{r, 0.0}}},
      {"no root near", p({"x^2 + 1", "y - x"}), {Complex{0.0, 1.1}, Complex{0.0, 1.1}}, {}},
      {"a double root", p({"x^2", "y"}), {Complex{1e-9, 0.0}, Complex{0.0, 0.0}}, {}},
  };
  for (const Case& c : cases) {
    const AlphaTest t = alpha_test(c.system, c.point);
    ASSERT_EQ(t.certified(), !c.root.empty()) << c.name;
    if (c.root.empty()) {
      EXPECT_TRUE(std::isinf(t.radius)) << c.name;
      continue;
    }
    EXPECT_LT(t.radius, 1e-10) << c.name;
    for (size_t k = 0; k < c.root.size(); ++k) EXPECT_LE(modulus(c.point[k] - c.root[k]), t.radius) << c.name;
  }
}

TEST(SmaleCertify, TheBudgetStopsIt) {
  const std::vector<GbPoly> f = test::dense_total_degree_system({3, 3, 3}, 6);
  EXPECT_TRUE(testing::stops_at_first_poll([&](Budget* b) { certify_solution(f, {0.1, 0.2, 0.3}, 128, b); }));
}

}  // namespace
}  // namespace quorvane
