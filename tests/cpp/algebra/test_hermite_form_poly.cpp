// The column Hermite normal form over Q[x]: fixed cases that pin the
// transform, and random matrices checked by identity (M·V = H, det V a
// nonzero constant), by the shape the form promises, and against det M.
#include <gtest/gtest.h>

#include <random>

#include "core/algebra/hermite_form_poly.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/algebra/poly_matrix_checks.hpp"

namespace quorvane::test {
namespace {

// The promised shape, walked as the algorithm walks: rows from the bottom,
// each offered the column left of the last pivot.
void expect_hermite_shape(const PolyMatrix& h) {
  size_t k = h.cols;
  for (size_t r = h.rows; r-- > 0 && k > 0;) {
    const size_t c = k - 1;
    for (size_t j = 0; j < c; ++j) EXPECT_TRUE(h.at(r, j).is_zero()) << "row " << r << ": " << pm_text(h);
    const RatUniPoly& pivot = h.at(r, c);
    if (pivot.is_zero()) continue;
    EXPECT_GT(pivot.lc().sign(), 0) << pm_text(h);
    for (size_t j = c + 1; j < h.cols; ++j) EXPECT_LT(h.at(r, j).degree(), pivot.degree()) << pm_text(h);
    k = c;
  }
}

TEST(HermiteFormPoly, FixedCases) {
  struct Case {
    const char* what;
    PolyMatrix m;
    const char* h;
    const char* v;
  } cases[] = {
      {"the pivot divides: s = 1/lc, t = 0", pm({{{0, 1}, {2}}}), "[[0, 1]]", "[[2, 0], [-x, 1/2]]"},
      {"a lone pivot keeps its content, only the sign changes", pm({{{0, -2}}}), "[[2*x]]", "[[-1]]"},
      {"reduced right of the upper pivot", pm({{{1}, {0, 1}}, {{}, {0, 1}}}), "[[1, 0], [0, x]]", "[[1, -x], [0, 1]]"},
      {"a zero row passes its column up", pm({{{1}, {2}}, {{}, {}}}), "[[0, 1], [0, 0]]", "[[2, 0], [-1, 1/2]]"},
      {"gcd step: s = 1, t = -1", pm({{{0, 1}, {1, 1}}}), "[[0, 1]]", "[[x + 1, -1], [-x, 1]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolyHermiteForm f = hermite_form_poly(c.m);
    EXPECT_EQ(pm_text(f.h), c.h);
    EXPECT_EQ(pm_text(f.v), c.v);
    EXPECT_EQ(PolyMatrix::mul(c.m, f.v), f.h);
    expect_hermite_shape(f.h);
  }
}

TEST(HermiteFormPoly, EmptyShapes) {
  PolyMatrix zero_rows = PolyMatrix::zeros(0, 2);
  PolyHermiteForm f = hermite_form_poly(zero_rows);
  EXPECT_EQ(f.h.rows, 0u);
  EXPECT_EQ(f.h.cols, 2u);
  EXPECT_EQ(pm_text(f.v), "[[1, 0], [0, 1]]");
  PolyHermiteForm g = hermite_form_poly(PolyMatrix::zeros(3, 0));
  EXPECT_EQ(g.h.rows, 3u);
  EXPECT_EQ(g.h.cols, 0u);
  EXPECT_TRUE(g.h.entries.empty());
  EXPECT_EQ(g.v.rows, 0u);
  EXPECT_EQ(g.v.cols, 0u);
}

TEST(HermiteFormPoly, RandomMatrices) {
  std::mt19937_64 rng(1618);
  for (int round = 0; round < 60; ++round) {
    const size_t m = 1 + rng() % 4, n = 1 + rng() % 4;
    PolyMatrix a = random_poly_matrix(rng, m, n, 3, round % 3 == 0);
    SCOPED_TRACE(pm_text(a));
    PolyHermiteForm f = hermite_form_poly(a);
    EXPECT_EQ(PolyMatrix::mul(a, f.v), f.h);
    EXPECT_TRUE(has_constant_nonzero_det(f.v)) << pm_text(f.v);
    expect_hermite_shape(f.h);
    // Square: det H is det M up to a constant.
    if (m == n) {
      EXPECT_TRUE(proportional_at([&](const BigRat& t) { return rational_det(eval_matrix(f.h, t)); },
                                  [&](const BigRat& t) { return rational_det(eval_matrix(a, t)); }, sample_points()));
    }
  }
}

TEST(HermiteFormPoly, TransposedFormWorksOnRows) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 20; ++round) {
    const size_t m = 1 + rng() % 4, n = 1 + rng() % 4;
    PolyMatrix a = random_poly_matrix(rng, m, n, 3, false);
    SCOPED_TRACE(pm_text(a));
    PolyRowHermiteForm f = transposed_normal_form_poly(a);
    ASSERT_EQ(f.h.rows, m);
    ASSERT_EQ(f.h.cols, n);
    ASSERT_EQ(f.u.rows, m);
    ASSERT_EQ(f.u.cols, m);
    EXPECT_EQ(PolyMatrix::mul(f.u, a), f.h);
    PolyHermiteForm g = hermite_form_poly(PolyMatrix::transpose(a));
    EXPECT_EQ(f.h, PolyMatrix::transpose(g.h));
    EXPECT_EQ(f.u, PolyMatrix::transpose(g.v));
  }
}

// A budget too small for the column steps stops the form with LimitExceeded;
// an ample one counts them and changes nothing.
TEST(HermiteFormPoly, EliminationChargesTheBudget) {
  std::mt19937_64 rng(31);
  const PolyMatrix a = random_poly_matrix(rng, 5, 5, 3, false);
  Budget small(20);
  EXPECT_THROW(hermite_form_poly(a, &small), LimitExceeded);
  Budget ample(Budget::kUnlimited);
  const PolyHermiteForm counted = hermite_form_poly(a, &ample);
  EXPECT_GT(ample.used(), 20u);
  const PolyHermiteForm plain = hermite_form_poly(a);
  EXPECT_EQ(counted.h, plain.h);
  EXPECT_EQ(counted.v, plain.v);
  Budget rows_small(20);
  EXPECT_THROW(transposed_normal_form_poly(a, &rows_small), LimitExceeded);
  // Passed no budget, the column steps charge the call's own.
  Budget current(20);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW(hermite_form_poly(a), LimitExceeded);
}

}  // namespace
}  // namespace quorvane::test
