// The polynomial matrices and the Smith normal form over Q[x]: shapes and
// their errors, fixed cases whose transforms pin each step of the
// elimination, and random matrices checked by identity (U·M·V = D with
// constant determinants), against minors, and against FLINT's
// characteristic and minimal polynomials for x·I − A.
#include <gtest/gtest.h>

#include <random>

#include "core/base/contract.hpp"
#include "core/matrix/poly_matrix.hpp"
#include "core/matrix/smith_form_poly.hpp"
#include "tests/cpp/matrix/poly_matrix_checks.hpp"
#include "tests/cpp/matrix/smith_reference.hpp"

namespace quorvane::test {
namespace {

TEST(PolyMatrix, ShapesFromRows) {
  RatUniPoly p = rpi({1, 1}), q = rpi({0, 2});
  PolyMatrix m = PolyMatrix::from_rows({{p, q}, {q, p}, {p, p}});
  EXPECT_EQ(m.rows, 3u);
  EXPECT_EQ(m.cols, 2u);
  EXPECT_EQ(m.at(1, 0), q);
  PolyMatrix none = PolyMatrix::from_rows(std::vector<std::vector<RatUniPoly>>{});
  EXPECT_EQ(none.rows, 0u);
  EXPECT_EQ(none.cols, 0u);
  PolyMatrix empty_rows = PolyMatrix::from_rows({{}, {}});
  EXPECT_EQ(empty_rows.rows, 2u);
  EXPECT_EQ(empty_rows.cols, 0u);
  EXPECT_TRUE(empty_rows.entries.empty());

  PolyMatrix t = PolyMatrix::transpose(m);
  EXPECT_EQ(t.rows, 2u);
  EXPECT_EQ(t.cols, 3u);
  EXPECT_EQ(pm_text(t), "[[x + 1, 2*x, x + 1], [2*x, x + 1, x + 1]]");
  EXPECT_EQ(PolyMatrix::transpose(t), m);
}

TEST(PolyMatrix, ShapeErrors) {
  RatUniPoly p = rpi({1}), q = rpi({0, 1});
  struct Case {
    std::vector<std::vector<RatUniPoly>> rows;
    const char* display;
    const char* debug;
  } cases[] = {
      {{{p, q}, {p}}, "row 1 has 1 columns, expected 2", "DimensionMismatch { row: 1, expected_cols: 2, got: 1 }"},
      {{{}, {p}}, "row 1 has 1 columns, expected 0", "DimensionMismatch { row: 1, expected_cols: 0, got: 1 }"},
      // The first offending row is reported, not the worst.
      {{{p}, {p}, {p, q, p}, {}}, "row 2 has 3 columns, expected 1",
       "DimensionMismatch { row: 2, expected_cols: 1, got: 3 }"},
  };
  for (const Case& c : cases) {
    try {
      PolyMatrix::from_rows(c.rows);
      ADD_FAILURE() << "no error for " << c.display;
    } catch (const PolyMatrixError& e) {
      EXPECT_EQ(e.kind(), PolyMatrixError::Kind::DimensionMismatch);
      EXPECT_STREQ(e.what(), c.display);
      EXPECT_EQ(e.debug(), c.debug);
    }
  }
  PolyMatrix a = pm({{{1}, {2}, {3}}, {{4}, {5}, {6}}});
  try {
    PolyMatrix::mul(a, a);
    ADD_FAILURE() << "a 2×3 times a 2×3 matrix multiplied";
  } catch (const PolyMatrixError& e) {
    EXPECT_EQ(e.kind(), PolyMatrixError::Kind::IncompatibleMultiply);
    EXPECT_EQ(e.left_cols(), 3u);
    EXPECT_EQ(e.right_rows(), 2u);
    EXPECT_STREQ(e.what(), "cannot multiply 3-wide matrix by matrix with 2 rows");
    EXPECT_EQ(e.debug(), "IncompatibleMultiply { left_cols: 3, right_rows: 2 }");
  }
}

TEST(PolyMatrix, Product) {
  PolyMatrix a = pm({{{0, 1}, {1}}, {{-1}, {0, 1}}});
  PolyMatrix b = pm({{{0, 1}, {-1}}, {{1}, {0, 1}}});
  EXPECT_EQ(pm_text(PolyMatrix::mul(a, b)), "[[x^2 + 1, 0], [0, x^2 + 1]]");
  // An inner size of 0 gives zeros.
  PolyMatrix left = PolyMatrix::from_rows({{}, {}});
  PolyMatrix right;
  right.rows = 0;
  right.cols = 3;
  PolyMatrix z = PolyMatrix::mul(left, right);
  EXPECT_EQ(z.rows, 2u);
  EXPECT_EQ(z.cols, 3u);
  for (const auto& e : z.entries) EXPECT_TRUE(e.is_zero());
}

TEST(SmithFormPoly, EmptyShapes) {
  PolyMatrix zero_rows;
  zero_rows.cols = 3;
  PolySmithForm s = smith_form_poly(zero_rows);
  EXPECT_EQ(s.d.rows, 0u);
  EXPECT_EQ(s.d.cols, 3u);
  EXPECT_EQ(s.u.rows, 0u);
  EXPECT_EQ(s.u.cols, 0u);
  EXPECT_EQ(pm_text(s.v), "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]");

  PolySmithForm t = smith_form_poly(PolyMatrix::from_rows({{}, {}}));
  EXPECT_EQ(t.d.rows, 2u);
  EXPECT_EQ(t.d.cols, 0u);
  EXPECT_EQ(pm_text(t.u), "[[1, 0], [0, 1]]");
  EXPECT_EQ(t.v.rows, 0u);
  EXPECT_EQ(t.v.cols, 0u);
}

// Fixed cases: each pins a branch of the elimination through its transforms.
TEST(SmithFormPoly, FixedCases) {
  struct Case {
    const char* what;
    PolyMatrix m;
    const char* d;
    const char* u;  // empty: not pinned
    const char* v;
  } cases[] = {
      {"corner made monic", pm({{{4, 2}}}), "[[x + 2]]", "[[1/2]]", "[[1]]"},
      {"rotation", pm({{{0, 1}, {1}}, {{-1}, {0, 1}}}), "[[1, 0], [0, x^2 + 1]]", "", ""},
      {"chain restored", pm({{{0, 1}, {}}, {{}, {1, 1}}}), "[[1, 0], [0, x^2 + x]]", "[[-1, 1], [-x - 1, x]]",
       "[[1, -x - 1], [1, -x]]"},
      {"zero corner moves last", pm({{{}, {}}, {{}, {0, 1}}}), "[[x, 0], [0, 0]]", "[[0, 1], [1, 0]]",
       "[[0, 1], [1, 0]]"},
      {"exact step then gcd step", pm({{{0, 1}, {0, 0, 1}, {1}}}), "[[1, 0, 0]]", "", ""},
      {"zero matrix", pm({{{}, {}}, {{}, {}}}), "[[0, 0], [0, 0]]", "[[0, 1], [1, 0]]", "[[0, 1], [1, 0]]"},
      {"chain already", pm({{{1}, {}, {}}, {{}, {0, 1}, {}}, {{}, {}, {0, 0, 1}}}),
       "[[1, 0, 0], [0, x, 0], [0, 0, x^2]]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
       "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]"},
      {"pivot from row 0 when column 0 is zero", pm({{{}, {0, 2}}, {{}, {1}}}), "[[1, 0], [0, 0]]", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolySmithForm s = smith_form_poly(c.m);
    EXPECT_EQ(pm_text(s.d), c.d);
    if (*c.u) {
      EXPECT_EQ(pm_text(s.u), c.u);
    }
    if (*c.v) {
      EXPECT_EQ(pm_text(s.v), c.v);
    }
    EXPECT_EQ(PolyMatrix::mul(PolyMatrix::mul(s.u, c.m), s.v), s.d);
    EXPECT_EQ(PolyMatrix::smith_form(c.m).d, s.d);
  }
}

// What a Smith form must be, whatever the transforms: U·M·V = D, U and V of
// nonzero constant determinant, D diagonal with a monic chain, zeros last.
void expect_smith_form(const PolyMatrix& m, const PolySmithForm& s) {
  ASSERT_EQ(s.d.rows, m.rows);
  ASSERT_EQ(s.d.cols, m.cols);
  EXPECT_EQ(PolyMatrix::mul(PolyMatrix::mul(s.u, m), s.v), s.d);
  EXPECT_TRUE(has_constant_nonzero_det(s.u)) << pm_text(s.u);
  EXPECT_TRUE(has_constant_nonzero_det(s.v)) << pm_text(s.v);
  const size_t k = std::min(m.rows, m.cols);
  for (size_t i = 0; i < m.rows; ++i) {
    for (size_t j = 0; j < m.cols; ++j) {
      if (i != j) {
        EXPECT_TRUE(s.d.at(i, j).is_zero()) << pm_text(s.d);
      }
    }
  }
  for (size_t i = 0; i < k; ++i) {
    const RatUniPoly& e = s.d.at(i, i);
    if (!e.is_zero()) {
      EXPECT_TRUE(e.lc().is_one()) << pm_text(s.d);
    }
    if (i + 1 < k) {
      EXPECT_TRUE(divides(e, s.d.at(i + 1, i + 1))) << pm_text(s.d);
    }
  }
}

TEST(SmithFormPoly, RandomMatricesAgainstMinors) {
  std::mt19937_64 rng(7041);
  for (int round = 0; round < 60; ++round) {
    const size_t m = 1 + rng() % 4, n = 1 + rng() % 4;
    PolyMatrix a = random_poly_matrix(rng, m, n, 3, round % 3 == 0);
    SCOPED_TRACE(pm_text(a));
    PolySmithForm s = smith_form_poly(a);
    expect_smith_form(a, s);
    // d1 is the monic gcd of all entries (FLINT's gcd as the reference).
    FlintRatPoly g;
    for (const auto& e : a.entries) g = FlintRatPoly::gcd(g, FlintRatPoly::from_rationals(e.coeffs()));
    EXPECT_EQ(s.d.at(0, 0).coeffs(), g.to_rationals());
    // For a square M the product of the diagonal is det M up to a constant.
    if (m == n) {
      auto diagonal_product = [&](const BigRat& t) {
        BigRat product = BigRat::from_i64(1);
        for (size_t i = 0; i < n; ++i) product *= eval_at(s.d.at(i, i), t);
        return product;
      };
      EXPECT_TRUE(proportional_at(diagonal_product, [&](const BigRat& t) { return rational_det(eval_matrix(a, t)); },
                                  sample_points()));
    }
  }
}

// The transforms entry for entry against the elimination that multiplies
// each level's block transforms in, with the plain extended Euclid of the
// reference for every cofactor.
TEST(SmithFormPoly, TransformsAreThoseOfThePerLevelElimination) {
  std::mt19937_64 rng(4104);
  for (int round = 0; round < 150; ++round) {
    const size_t m = 1 + rng() % 5, n = 1 + rng() % 5;
    PolyMatrix a = random_poly_matrix(rng, m, n, 1 + round % 4, round % 3 == 0);
    SCOPED_TRACE(pm_text(a));
    PolySmithForm got = smith_form_poly(a);
    RefSmith<RefRatPolyRing> want = ref_smith(RefRatPolyRing{}, a.to_rows(), m, n);
    for (size_t i = 0; i < want.diagonal.size(); ++i) EXPECT_EQ(got.d.at(i, i), want.diagonal[i]);
    EXPECT_EQ(got.u.to_rows(), want.u);
    EXPECT_EQ(got.v.to_rows(), want.v);
  }
}

// Diagonal inputs out of order exercise the pass that restores the chain:
// the invariant factors of diag(a, b) are gcd(a, b) and lcm(a, b).
TEST(SmithFormPoly, RandomDiagonalsRestoreTheChain) {
  std::mt19937_64 rng(515);
  for (int round = 0; round < 40; ++round) {
    const size_t n = 2 + rng() % 3;
    RatUniPoly common = random_rat_poly(rng, 1, 4);
    std::vector<std::vector<RatUniPoly>> rows(n, std::vector<RatUniPoly>(n));
    for (size_t i = 0; i < n; ++i) rows[i][i] = RatUniPoly::mul(common, random_rat_poly(rng, static_cast<int>(rng() % 3), 4));
    PolyMatrix a = PolyMatrix::from_rows(rows);
    SCOPED_TRACE(pm_text(a));
    PolySmithForm s = smith_form_poly(a);
    expect_smith_form(a, s);
    if (n == 2) {
      RatUniPoly g = RatUniPoly::gcd(rows[0][0], rows[1][1]);
      EXPECT_EQ(s.d.at(0, 0), g);
      RatUniPoly lcm = RatUniPoly::exquo(RatUniPoly::mul(rows[0][0], rows[1][1]), g);
      EXPECT_EQ(s.d.at(1, 1), RatUniPoly::scale(lcm, [&] {
                  BigRat c = lcm.lc();
                  c.invert();
                  return c;
                }()));
    }
  }
}

TEST(SmithFormPoly, CharacteristicMatrixAgainstFlint) {
  std::mt19937_64 rng(99);
  std::vector<std::vector<std::vector<int64_t>>> fixed = {
      {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},                    // scalar: x − 2 three times
      {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 3}},  // a Jordan block beside others
      {{0, 0, -6}, {1, 0, 11}, {0, 1, -6}},                  // a companion matrix: one factor
      {{0, -1}, {1, 0}},
  };
  for (int round = 0; round < 30; ++round) {
    const size_t n = 1 + rng() % 5;
    std::vector<std::vector<int64_t>> a(n, std::vector<int64_t>(n));
    for (auto& row : a) {
      for (auto& e : row) e = static_cast<int64_t>(rng() % 5) - 2;
    }
    fixed.push_back(a);
  }
  for (const auto& a : fixed) {
    const size_t n = a.size();
    std::vector<std::vector<RatUniPoly>> rows(n);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        std::vector<BigRat> c{BigRat::from_i64(-a[i][j])};
        if (i == j) c.push_back(BigRat::from_i64(1));
        rows[i].push_back(RatUniPoly::normalize(c));
      }
    }
    PolyMatrix m = PolyMatrix::from_rows(rows);
    SCOPED_TRACE(pm_text(m));
    PolySmithForm s = smith_form_poly(m);
    expect_smith_form(m, s);
    FlintRationalMatrix reference(a);
    RatUniPoly product = RatUniPoly::one();
    for (size_t i = 0; i < n; ++i) {
      EXPECT_FALSE(s.d.at(i, i).is_zero());
      product = RatUniPoly::mul(product, s.d.at(i, i));
    }
    EXPECT_EQ(product, reference.charpoly());
    EXPECT_EQ(s.d.at(n - 1, n - 1), reference.minpoly());
  }
}


TEST(SmithFormPoly, EliminationChargesTheBudget) {
  // x·I − A of order 6: a budget too small for its steps stops it with
  // LimitExceeded (Ctrl-C polls the same budget); an ample one counts them.
  const int64_t a[6][6] = {{1, 2, 0, 1, 3, -1}, {0, 1, 4, 2, 0, 1}, {2, 0, 1, 3, 1, 0},
                           {1, 1, 0, 2, 2, 3},  {3, 0, 2, 1, 0, 1}, {0, 2, 1, 0, 1, 2}};
  std::vector<std::vector<RatUniPoly>> rows(6);
  for (size_t i = 0; i < 6; ++i) {
    for (size_t j = 0; j < 6; ++j) {
      std::vector<BigRat> c{BigRat::from_i64(-a[i][j])};
      if (i == j) c.push_back(BigRat::from_i64(1));
      rows[i].push_back(RatUniPoly::normalize(c));
    }
  }
  const PolyMatrix m = PolyMatrix::from_rows(std::move(rows));
  Budget small(100);
  EXPECT_THROW(smith_form_poly(m, &small), LimitExceeded);
  Budget ample(Budget::kUnlimited);
  const PolySmithForm counted = smith_form_poly(m, &ample);
  EXPECT_GT(ample.used(), 100u);
  EXPECT_TRUE(counted.d == smith_form_poly(m).d);
}

}  // namespace
}  // namespace quorvane::test
