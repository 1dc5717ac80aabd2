// The polyhedral start: hull edges and coefficient lookup, cells whose
// determinants sum to the mixed volume on random supports, every solution
// of each twisted binomial system started once, and the homotopy's ends
// (the binomial system at τ = 0, exactly F at τ = 1) and derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/solver/polyhedral.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using test::gb;
using test::rat;

// Walks the polyhedral start from supports to homotopy: hull edges of the supports, cells pairing
// one edge from each polynomial, the cell's binomial solutions, then a homotopy from those
// solutions to F. Cells come either from random or dense systems, where totals and residuals are
// checked, or from plain_cell, where the roots are known by hand. The homotopy tests pass the same
// twists and lifting to polyhedral_cells and then to each PolyhedralHomotopy, so cells must be
// computed before a homotopy is built. Evaluations are compared with an independent CompiledSystem
// or with finite differences.
TEST(HullEdges, PointSegmentAndPolygon) {
  const std::vector<HullEdge> point = hull_edges({{2, 3}});
  ASSERT_EQ(point.size(), 1u);
  // A lone point still yields one edge, with zero direction, rather than an empty list.
  EXPECT_EQ(point[0].d, (LatticePoint{0, 0}));
  const std::vector<HullEdge> segment = hull_edges({{0, 0}, {2, 1}});
  // A segment counts as a polygon with two sides, so it is walked once each way and the directions
  // cancel.
  ASSERT_EQ(segment.size(), 2u);
  EXPECT_EQ(segment[0].d, (LatticePoint{2, 1}));
  EXPECT_EQ(segment[1].d, (LatticePoint{-2, -1}));
  const std::vector<HullEdge> triangle = hull_edges({{0, 0}, {2, 0}, {1, 1}});
  ASSERT_EQ(triangle.size(), 3u);
  // The last edge closes the loop: the walk goes (0,0), (2,0), (1,1) and back to (0,0).
  EXPECT_EQ(triangle[2].a, (LatticePoint{1, 1}));
  EXPECT_EQ(triangle[2].b, (LatticePoint{0, 0}));
  EXPECT_TRUE(hull_edges({}).empty());
}

TEST(PolyhedralStart, CoefficientLookup) {
  const BigInt ten_400 = BigInt::pow(BigInt(int64_t{10}), 400);
  // The value is 10/3 to about 400 digits, but numerator and denominator both exceed the double
  // range, so converting each one separately would give infinity over infinity.
  const BigRat huge(ten_400 + BigInt(int64_t{1}), BigInt(int64_t{3}) * BigInt::pow(BigInt(int64_t{10}), 399));
  const GbPoly p = gb(2, {{rat(-7, 2), {1, 0}}, {huge, {0, 2}}});
  EXPECT_EQ(gbpoly_coefficient_f64(p, {1, 0}), -3.5);
  EXPECT_EQ(gbpoly_coefficient_f64(p, {0, 2}), 10.0 / 3.0);
  // An exponent that is not in the polynomial reads as 1, not 0.
  EXPECT_EQ(gbpoly_coefficient_f64(p, {5, 5}), 1.0);
  EXPECT_EQ(gbpoly_coefficient_f64(p, {1, -4}), -3.5);  // negative coordinates read as 0
}

// A random polynomial in two variables whose support holds the origin.
GbPoly random_sparse(std::mt19937_64& rng, uint32_t degree, int terms) {
  // The origin term goes in first, so the support holds it whatever is drawn afterwards.
  std::vector<uint32_t> exps = {0, 0};
  std::vector<BigRat> coeffs = {test::small_rational(rng, 9, 1)};
  for (int k = 0; k < terms; ++k) {
    // Each exponent is drawn on its own from 0 to degree, so degree 6 allows x^6·y^6, and the same
    // pair can come up more than once.
    exps.insert(exps.end(), {uint32_t(rng() % (degree + 1)), uint32_t(rng() % (degree + 1))});
    coeffs.push_back(test::small_rational(rng, 9, 1));
  }
  return GbPoly::from_terms(2, std::move(exps), std::move(coeffs));
}

TEST(PolyhedralStart, CellsCoverTheMixedVolumeWithDistinctBinomialSolutions) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 40; ++round) {
    const GbPoly f1 = random_sparse(rng, 6, 4), f2 = random_sparse(rng, 5, 3);
    // The expected count comes from the supports alone, independently of the cells it is compared
    // with.
    const uint64_t mv = mixed_area_2d(support_points(f1), support_points(f2));
    const std::vector<PolyhedralCell> cells = polyhedral_start_system(f1, f2, 1234 + round);
    uint64_t total = 0;
    for (const PolyhedralCell& cell : cells) {
      const LatticePoint d1 = cell.first.d, d2 = cell.second.d;
      // A binomial pair has as many solutions with nonzero coordinates as the absolute determinant
      // of its edge directions: (2,0) and (0,3) give 6.
      const uint64_t det = static_cast<uint64_t>(std::llabs(d1.x * d2.y - d1.y * d2.x));
      ASSERT_EQ(cell.start_points.size(), det);
      total += det;
      // The exact start system keeps the edges' end terms of F.
      EXPECT_EQ(*cell.start_system[0].coefficient_of(std::vector<uint32_t>{uint32_t(cell.first.a.x),
                                                                           uint32_t(cell.first.a.y)}),
                *f1.coefficient_of(std::vector<uint32_t>{uint32_t(cell.first.a.x), uint32_t(cell.first.a.y)}));
      // Each point solves the binomials with each coefficient turned by its
      // term's twist.
      const Complex* z = cell.end_twists;
      for (const ComplexPoint& y : cell.start_points) {
        for (int i = 0; i < 2; ++i) {
          const HullEdge& e = i == 0 ? cell.first : cell.second;
          const GbPoly& g = cell.start_system[i];
          auto term = [&](const LatticePoint& a, Complex twist) {
            const double c = gbpoly_coefficient_f64(g, a);
            return scale(c, twist * complex_pow(y[0], a.x) * complex_pow(y[1], a.y));
          };
          // end_twists holds four entries in the order first.a, first.b, second.a, second.b, so
          // equation i uses entries 2i and 2i + 1.
          const Complex ta = term(e.a, z[2 * i]), tb = term(e.b, z[2 * i + 1]);
          // At a root the two terms cancel, so the sum is measured against their sizes; an
          // absolute bound would depend on how large the terms are.
          EXPECT_LT(modulus(ta + tb), 1e-9 * (modulus(ta) + modulus(tb))) << "round " << round;
        }
      }
      // Having det points is not enough, since one root could be listed twice and another missed.
      EXPECT_EQ(test::distinct_points(cell.start_points, 1e-8), det) << "round " << round;
    }
    // This also covers rounds with no cells, where the mixed volume must be 0.
    EXPECT_EQ(total, mv) << "round " << round;
  }
}

// A cell over the given edges of F1 = c1a·x^a1 + c1b·x^b1 and F2 likewise,
// with untwisted coefficients.
PolyhedralCell plain_cell(LatticePoint a1, LatticePoint b1, BigRat c1a, BigRat c1b, LatticePoint a2, LatticePoint b2,
                          BigRat c2a, BigRat c2b) {
  // Coordinates are cast to unsigned exponents, so the edge ends given here must not be negative.
  auto mono = [](LatticePoint p, const BigRat& c) {
    const std::vector<uint32_t> e = {uint32_t(p.x), uint32_t(p.y)};
    return GbPoly::monomial(ExponentView(e.data(), 2), c);
  };
  PolyhedralCell cell;
  cell.start_system = {GbPoly::add(mono(a1, c1a), mono(b1, c1b)), GbPoly::add(mono(a2, c2a), mono(b2, c2b))};
  // The direction runs from a to b, matching what hull_edges returns.
  cell.first = HullEdge{a1, b1, {b1.x - a1.x, b1.y - a1.y}};
  cell.second = HullEdge{a2, b2, {b2.x - a2.x, b2.y - a2.y}};
  // Twists of 1 leave the coefficients as written, so the roots are those of the plain equations.
  for (Complex& z : cell.end_twists) z = Complex{1, 0};
  return cell;
}

TEST(PolyhedralStart, BinomialSolutionsInClosedForm) {
  // x1 = 3, x2 = −5 (det 1): one point.
  std::vector<ComplexPoint> one = binomial_start_points(
      plain_cell({1, 0}, {0, 0}, rat(1), rat(-3), {0, 1}, {0, 0}, rat(1), rat(5)));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0][0].re, 3, 1e-14);
  EXPECT_NEAR(one[0][1].re, -5, 1e-14);
  EXPECT_NEAR(one[0][1].im, 0, 1e-14);
  // x1² = 4, x2 = 3: x1 = ±2.
  std::vector<ComplexPoint> two = binomial_start_points(
      plain_cell({2, 0}, {0, 0}, rat(1), rat(-4), {0, 1}, {0, 0}, rat(1), rat(-3)));
  ASSERT_EQ(two.size(), 2u);
  // The order of the roots is left open; only the gap |2 − (−2)| = 4 is checked.
  EXPECT_NEAR(std::fabs(two[0][0].re - two[1][0].re), 4, 1e-13);
  // x1 = 2, x2² = −9: both roots ±3i, not one of them twice.
  std::vector<ComplexPoint> second = binomial_start_points(
      plain_cell({1, 0}, {0, 0}, rat(1), rat(-2), {0, 2}, {0, 0}, rat(1), rat(9)));
  ASSERT_EQ(second.size(), 2u);
  // A zero sum together with size 3 forces one root at 3i and the other at −3i.
  EXPECT_NEAR(second[0][1].im + second[1][1].im, 0, 1e-13);
  EXPECT_NEAR(std::fabs(second[0][1].im), 3, 1e-13);
  // x^2·y^3 = 1, x^4·y = 1 (det −10): ten distinct roots of unity pairs.
  std::vector<ComplexPoint> ten = binomial_start_points(
      plain_cell({2, 3}, {0, 0}, rat(1), rat(-1), {4, 1}, {0, 0}, rat(1), rat(-1)));
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(test::distinct_points(ten, 1e-9), 10u);
  for (const ComplexPoint& p : ten) {
    // With coefficients 1 and −1 both monomials have modulus 1, and the nonzero determinant then
    // forces each coordinate onto the unit circle.
    EXPECT_NEAR(modulus(p[0]), 1, 1e-14);
    const Complex first = complex_pow(p[0], 2) * complex_pow(p[1], 3);
    EXPECT_NEAR(first.re, 1, 1e-13);
    EXPECT_NEAR(first.im, 0, 1e-13);
  }
}

TEST(PolyhedralStart, StartPointsNeedNoDoubleForTheirRatios) {
  // End coefficients 10^-402 and −10^-398 underflow as doubles; their ratio
  // is taken exactly: x^-2 = 10^4.
  const BigRat tiny(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 402));
  const BigRat small(BigInt(int64_t{-1}), BigInt::pow(BigInt(int64_t{10}), 398));
  // The first equation is 10^-402 − 10^-398·x² = 0, so x² = 10^-4 and |x| = 10^-2. Rounded to
  // doubles first, both coefficients would be 0 and the ratio 0/0.
  std::vector<ComplexPoint> points = binomial_start_points(
      plain_cell({0, 0}, {2, 0}, tiny, small, {0, 1}, {0, 0}, rat(1), rat(-1)));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(modulus(points[0][0]), 1e-2, 1e-16);
}

TEST(PolyhedralHomotopy, EndsAreTheTwistedBinomialsAndF) {
  const std::vector<GbPoly> f = test::dense_bidegree_system(3, 8);
  const std::vector<std::vector<Complex>> twists = polyhedral_twists(f, 5);
  PolyhedralLifting lifting;
  // The lifting starts out default-constructed and goes through this call before any homotopy
  // reads it.
  const std::vector<PolyhedralCell> cells = polyhedral_cells(f[0], f[1], twists, lifting);
  ASSERT_FALSE(cells.empty());
  const CompiledSystem compiled(f);
  const ComplexPoint y = {{0.3, 0.9}, {-1.2, 0.2}};
  for (const PolyhedralCell& cell : cells) {
    const PolyhedralHomotopy h(f, cell, lifting, twists);
    EXPECT_GE(h.mu(), 2.0);
    std::vector<Complex> at_one, expected;
    // The compiled system knows nothing of twists, so agreement here shows that they have dropped
    // out completely at τ = 1.
    h.value(y, 1.0, at_one);
    compiled.values(y, expected);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(at_one[i].re, expected[i].re, 1e-12);
      EXPECT_NEAR(at_one[i].im, expected[i].im, 1e-12);
    }
    // At τ = 0 only the cell's end terms are left, twisted: the start points
    // are roots.
    for (const ComplexPoint& start : binomial_start_points(cell)) {
      std::vector<Complex> at_zero;
      std::vector<double> magnitude;
      h.value(start, 0.0, at_zero, &magnitude);
      // Residuals are scaled by the size of the terms, so one bound serves start points of any
      // magnitude.
      EXPECT_LT(largest_scaled_modulus(at_zero, magnitude), 1e-12);
    }
    // The exponents: 0 exactly at the four end terms, the least positive 2.
    int zeros = 0;
    double least = 1e300;
    for (double e : h.term_exponents()) {
      // The comparison with 0 is exact on purpose: an end term with a tiny positive exponent would
      // vanish at τ = 0 and the start points would no longer be roots.
      if (e == 0) ++zeros;
      else least = std::min(least, e);
    }
    // Two end terms in each of two equations; a fifth zero would leave an extra term alive at τ =
    // 0.
    EXPECT_EQ(zeros, 4);
    // With no positive exponent below 2, every term that varies has a zero τ-derivative at τ = 0.
    EXPECT_DOUBLE_EQ(least, 2.0);
  }
}

TEST(PolyhedralHomotopy, DerivativesMatchCentralDifferences) {
  const std::vector<GbPoly> f = test::dense_bidegree_system(2, 4);
  const std::vector<std::vector<Complex>> twists = polyhedral_twists(f, 9);
  PolyhedralLifting lifting;
  const std::vector<PolyhedralCell> cells = polyhedral_cells(f[0], f[1], twists, lifting);
  const ComplexPoint y = {{0.7, -0.2}, {0.4, 0.5}};
  // Central differences err by about step², 1e-12, plus rounding of about 1e-16 / step, 1e-10,
  // both well inside the 1e-5 tolerance.
  const double step = 1e-6;
  for (const PolyhedralCell& cell : cells) {
    const PolyhedralHomotopy h(f, cell, lifting, twists);
    // Both values lie strictly inside (0, 1), so τ ± step stays in the interval.
    for (double tau : {0.3, 0.8}) {
      ComplexMatrix jac;
      h.jacobian(y, tau, jac);
      std::vector<Complex> up, down, dt;
      for (size_t j = 0; j < 2; ++j) {
        ComplexPoint yu = y, yd = y;
        // Only the imaginary part moves, which also tests that the Jacobian is a complex
        // derivative and not just right along the real axis.
        yu[j].im += step;
        yd[j].im -= step;
        h.value(yu, tau, up);
        h.value(yd, tau, down);
        for (size_t i = 0; i < 2; ++i) {
          // d/d(im y) = i·∂H/∂y.
          const Complex d{(up[i].re - down[i].re) / (2 * step), (up[i].im - down[i].im) / (2 * step)};
          // Multiplying by i turns an entry 2 + 3i into −3 + 2i, the change expected for a unit
          // imaginary step.
          const Complex expected = Complex{0, 1} * jac[i][j];
          EXPECT_NEAR(d.re, expected.re, 1e-5);
          EXPECT_NEAR(d.im, expected.im, 1e-5);
        }
      }
      // y is held fixed here, so the differences below isolate the dependence on τ through the
      // term exponents and twists.
      h.t_derivative(y, tau, dt);
      h.value(y, tau + step, up);
      h.value(y, tau - step, down);
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(dt[i].re, (up[i].re - down[i].re) / (2 * step), 1e-5);
        EXPECT_NEAR(dt[i].im, (up[i].im - down[i].im) / (2 * step), 1e-5);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
