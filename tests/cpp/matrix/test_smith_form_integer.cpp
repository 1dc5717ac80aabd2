// Integer matrices and their normal forms: shapes and errors of IntMatrix,
// the Smith form over Z with transforms pinned on fixed cases and checked on
// random matrices by identity (U·A·V = D, det ±1) and against FLINT's
// fmpz_mat_snf, and the Hermite driver against FLINT's fmpz_mat_hnf.
#include <gtest/gtest.h>

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <new>
#include <random>
#include <string>

#include "core/matrix/int_matrix.hpp"
#include "core/matrix/smith_form_integer.hpp"
#include "tests/cpp/matrix/poly_matrix_checks.hpp"
#include "tests/cpp/matrix/smith_reference.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane::test {
namespace {

using Rows64 = std::vector<std::vector<int64_t>>;

std::string text(const IntMatrix& m) { return matrix_text(m); }

// FLINT as the independent reference: its Smith and Hermite forms and the
// determinant, on a matrix owned for the length of one call.
class FlintReference {
 public:
  explicit FlintReference(const IntMatrix& a) {
    fmpz_mat_init(v_, static_cast<slong>(a.rows), static_cast<slong>(a.cols));
    for (size_t i = 0; i < a.rows; ++i) {
      for (size_t j = 0; j < a.cols; ++j) fmpz_set_str(fmpz_mat_entry(v_, i, j), a.at(i, j).to_string().c_str(), 10);
    }
  }
  ~FlintReference() { fmpz_mat_clear(v_); }
  FlintReference(const FlintReference&) = delete;
  FlintReference& operator=(const FlintReference&) = delete;

  std::string snf() const { return apply(fmpz_mat_snf); }
  std::string hnf() const { return apply(fmpz_mat_hnf); }
  std::string det() const {
    fmpz_t d;
    fmpz_init(d);
    fmpz_mat_det(d, v_);
    char* s = fmpz_get_str(nullptr, 10, d);
    std::string out(s);
    flint_free(s);
    fmpz_clear(d);
    return out;
  }

 private:
  std::string apply(void (*form)(fmpz_mat_t, const fmpz_mat_t)) const {
    fmpz_mat_t r;
    fmpz_mat_init(r, fmpz_mat_nrows(v_), fmpz_mat_ncols(v_));
    form(r, v_);
    std::string s = "[";
    for (slong i = 0; i < fmpz_mat_nrows(r); ++i) {
      s += i ? ", [" : "[";
      for (slong j = 0; j < fmpz_mat_ncols(r); ++j) {
        char* e = fmpz_get_str(nullptr, 10, fmpz_mat_entry(r, i, j));
        s += (j ? ", " : "") + std::string(e);
        flint_free(e);
      }
      s += "]";
    }
    fmpz_mat_clear(r);
    return s + "]";
  }
  fmpz_mat_t v_;
};

bool unimodular(const IntMatrix& m) {
  if (m.rows != m.cols) return false;
  if (m.rows == 0) return true;
  const std::string d = FlintReference(m).det();
  return d == "1" || d == "-1";
}

TEST(IntMatrix, ShapesAndErrors) {
  IntMatrix a = IntMatrix::from_i64_rows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(a.rows, 2u);
  EXPECT_EQ(a.cols, 3u);
  EXPECT_EQ(a.at(1, 2), BigInt(6));
  EXPECT_EQ(IntMatrix::from_rows(a.to_rows()), a);
  EXPECT_EQ(text(IntMatrix::identity(2)), "[[1, 0], [0, 1]]");
  EXPECT_EQ(IntMatrix::identity(0).entries.size(), 0u);
  IntMatrix b = IntMatrix::from_i64_rows({{1, 0}, {0, 1}, {1, 1}});
  EXPECT_EQ(text(IntMatrix::mul(a, b)), "[[4, 5], [10, 11]]");
  try {
    IntMatrix::mul(a, a);
    ADD_FAILURE() << "a 2×3 times a 2×3 matrix multiplied";
  } catch (const PolyMatrixError& e) {
    EXPECT_STREQ(e.what(), "cannot multiply 3-wide matrix by matrix with 2 rows");
  }
  try {
    IntMatrix::from_i64_rows({{1, 2}, {3}});
    ADD_FAILURE() << "ragged rows accepted";
  } catch (const PolyMatrixError& e) {
    EXPECT_EQ(e.debug(), "DimensionMismatch { row: 1, expected_cols: 2, got: 1 }");
  }
  // Values past 64 bits survive the trip through FLINT.
  BigInt big = *BigInt::from_string("-123456789012345678901234567890");
  IntMatrix wide = IntMatrix::from_rows({{big, BigInt(1)}});
  EXPECT_EQ(IntMatrix::from_flint(FlintMat::from_rows(wide.to_rows(), 2)), wide);
}

TEST(SmithFormInteger, FixedCases) {
  struct Case {
    Rows64 a;
    const char* d;
    const char* u;  // empty: not pinned
    const char* v;
  } cases[] = {
      {{{2, 4, 4}, {-6, 6, 12}, {10, -4, -16}}, "[[2, 0, 0], [0, 6, 0], [0, 0, 12]]", "", ""},
      {{{2, 0}, {0, 3}}, "[[1, 0], [0, 6]]", "[[-1, 1], [-3, 2]]", "[[1, -3], [1, -2]]"},
      {{{6, 4}, {4, 6}}, "[[2, 0], [0, 10]]", "", ""},
      {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, "[[1, 0, 0], [0, 3, 0], [0, 0, 0]]", "", ""},
      {{{0, 0}, {0, 5}}, "[[5, 0], [0, 0]]", "[[0, 1], [1, 0]]", "[[0, 1], [1, 0]]"},
      {{{-3}}, "[[3]]", "[[-1]]", "[[1]]"},
      {{{4, 6}}, "[[2, 0]]", "[[1]]", "[[-1, 3], [1, -2]]"},
      {{{0, 0, 0}, {0, 0, 0}}, "[[0, 0, 0], [0, 0, 0]]", "[[0, 1], [1, 0]]", "[[0, 0, 1], [0, 1, 0], [1, 0, 0]]"},
      {{{1, 0, 0}, {0, 2, 0}, {0, 0, 4}}, "[[1, 0, 0], [0, 2, 0], [0, 0, 4]]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
       "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]"},
      // A column of zeros first: the pivot comes from row 0.
      {{{0, 4}, {0, 6}}, "[[2, 0], [0, 0]]", "", ""},
  };
  for (const Case& c : cases) {
    IntMatrix a = IntMatrix::from_i64_rows(c.a);
    SCOPED_TRACE(text(a));
    IntSmithForm s = smith_form_integer_matrix(a);
    EXPECT_EQ(text(s.s), c.d);
    if (*c.u) {
      EXPECT_EQ(text(s.u), c.u);
    }
    if (*c.v) {
      EXPECT_EQ(text(s.v), c.v);
    }
    EXPECT_EQ(IntMatrix::mul(IntMatrix::mul(s.u, a), s.v), s.s);
    EXPECT_TRUE(unimodular(s.u));
    EXPECT_TRUE(unimodular(s.v));
  }
}

TEST(SmithFormInteger, EmptyShapes) {
  IntegerSmithRows none = smith_form_integer({});
  EXPECT_TRUE(none.d.empty() && none.u.empty() && none.v.empty());
  IntSmithForm s = smith_form_integer_matrix(IntMatrix::from_rows({{}, {}}));
  EXPECT_EQ(s.s.rows, 2u);
  EXPECT_EQ(s.s.cols, 0u);
  EXPECT_EQ(text(s.u), "[[1, 0], [0, 1]]");
  EXPECT_EQ(s.v.rows, 0u);
  IntMatrix zero_rows;
  zero_rows.cols = 3;
  IntSmithForm t = smith_form_integer_matrix(zero_rows);
  EXPECT_EQ(t.s.cols, 3u);
  EXPECT_EQ(t.u.rows, 0u);
  EXPECT_EQ(t.v, IntMatrix::identity(3));
}

// An r×0 matrix is valid for any r, but its r×r transform is not: r·r past
// size_t must be refused before the identity is written, not wrapped to a
// short entry list that the diagonal then overruns.
TEST(IntMatrix, TransformsTooLargeToHoldAreRefused) {
  const size_t huge = size_t(1) << 32;
  IntMatrix tall;
  tall.rows = huge;
  EXPECT_THROW(hermite_form_integer(tall), std::bad_alloc);
  EXPECT_THROW(smith_form_integer_matrix(tall), std::bad_alloc);
  EXPECT_THROW(IntMatrix::identity(huge), std::bad_alloc);
  EXPECT_THROW(PolyMatrix::zeros(huge, huge), std::bad_alloc);
}

TEST(SmithFormInteger, BrokenContracts) {
  EXPECT_EQ(testing::contract_message([] { smith_exact_quotient(BigInt(3), BigInt(0)); }),
            "division by zero in Smith step");
  EXPECT_EQ(testing::contract_message([] { smith_exact_quotient(BigInt(3), BigInt(2)); }),
            "exact quotient required in Smith step");
  EXPECT_EQ(smith_exact_quotient(BigInt(-12), BigInt(4)), BigInt(-3));
}

// Random matrices, with zero entries, dependent rows and wide entries:
// U·A·V = D, U and V unimodular, D the same as FLINT's Smith form.
TEST(SmithFormInteger, RandomMatricesAgainstFlint) {
  std::mt19937_64 rng(3141);
  for (int round = 0; round < 120; ++round) {
    const size_t m = 1 + rng() % 5, n = 1 + rng() % 5;
    const int64_t bound = round % 4 == 0 ? 1000000 : 9;
    std::vector<std::vector<BigInt>> rows(m);
    for (auto& row : rows) {
      for (size_t j = 0; j < n; ++j) {
        row.emplace_back(rng() % 3 == 0 ? 0 : static_cast<int64_t>(rng() % (2 * bound + 1)) - bound);
      }
    }
    if (round % 3 == 1 && m >= 3) {
      for (size_t j = 0; j < n; ++j) rows[m - 1][j] = rows[0][j] * BigInt(3) - rows[1][j];
    }
    if (round % 5 == 2) {
      for (auto& row : rows) {
        for (auto& e : row) e *= BigInt(6);
      }
    }
    IntMatrix a = IntMatrix::from_rows(rows);
    SCOPED_TRACE(text(a));
    IntSmithForm s = smith_form_integer_matrix(a);
    EXPECT_EQ(text(s.s), FlintReference(a).snf());
    EXPECT_EQ(IntMatrix::mul(IntMatrix::mul(s.u, a), s.v), s.s);
    EXPECT_TRUE(unimodular(s.u)) << text(s.u);
    EXPECT_TRUE(unimodular(s.v)) << text(s.v);
  }
}

// The transforms are fixed step by step, not only up to U·A·V = D: entry
// for entry they are those of the elimination that multiplies each level's
// block transforms in. Shapes from 0×0 to 6×6, single rows and columns,
// dependent rows, and entries of every size up to three words, the 64-bit
// extremes among them.
TEST(SmithFormInteger, TransformsAreThoseOfThePerLevelElimination) {
  std::mt19937_64 rng(1729);
  auto entry = [&](int kind) {
    if (rng() % 3 == 0) return BigInt();
    switch (kind) {
      case 0:
        return BigInt(static_cast<int64_t>(rng() % 19) - 9);
      case 1:
        return BigInt(static_cast<int64_t>(rng()));
      case 2: {
        const int64_t edge[] = {INT64_MIN, INT64_MAX, INT64_MIN + 1, -1, 1};
        return BigInt(edge[rng() % 5]);
      }
      default: {
        BigInt b = BigInt::from_u64(rng()) * BigInt::from_u64(rng()) * BigInt::from_u64(rng());
        return rng() % 2 ? b : b.negate();
      }
    }
  };
  for (int round = 0; round < 800; ++round) {
    size_t m = rng() % 7, n = rng() % 7;
    if (round % 10 == 0) m = 1;
    if (round % 10 == 1) n = 1;
    if (m == 0) n = 0;  // no rows: no width either
    std::vector<std::vector<BigInt>> rows(m);
    for (auto& row : rows) {
      for (size_t j = 0; j < n; ++j) row.push_back(entry(round % 4));
    }
    if (m >= 3 && round % 3 == 0) {
      for (size_t j = 0; j < n; ++j) rows[m - 1][j] = rows[0][j] * BigInt(5) - rows[1][j];
    }
    SCOPED_TRACE(text(IntMatrix::from_rows(rows)));
    IntegerSmithRows got = smith_form_integer(rows);
    RefSmith<RefIntegerRing> want = ref_smith(RefIntegerRing{}, rows, m, n);
    ASSERT_EQ(want.diagonal.size(), std::min(m, n));
    for (size_t i = 0; i < want.diagonal.size(); ++i) EXPECT_EQ(got.d[i][i], want.diagonal[i]);
    EXPECT_EQ(got.u, want.u);
    EXPECT_EQ(got.v, want.v);
  }
}

TEST(HermiteFormInteger, AgainstFlint) {
  std::mt19937_64 rng(2718);
  for (int round = 0; round < 60; ++round) {
    const size_t m = 1 + rng() % 5, n = 1 + rng() % 5;
    Rows64 rows(m, std::vector<int64_t>(n));
    for (auto& row : rows) {
      for (auto& e : row) e = static_cast<int64_t>(rng() % 21) - 10;
    }
    IntMatrix a = IntMatrix::from_i64_rows(rows);
    SCOPED_TRACE(text(a));
    IntHermiteForm h = hermite_form_integer(a);
    EXPECT_EQ(text(h.h), FlintReference(a).hnf());
    EXPECT_EQ(IntMatrix::mul(h.u, a), h.h);
    EXPECT_TRUE(unimodular(h.u)) << text(h.u);
  }
  IntMatrix zero_rows;
  zero_rows.cols = 3;
  IntHermiteForm e = hermite_form_integer(zero_rows);
  EXPECT_EQ(e.h.rows, 0u);
  EXPECT_EQ(e.h.cols, 3u);
  EXPECT_EQ(e.u.rows, 0u);
  EXPECT_EQ(e.u.cols, 0u);
  IntHermiteForm f = hermite_form_integer(IntMatrix::from_rows({{}, {}}));
  EXPECT_EQ(f.h.rows, 2u);
  EXPECT_EQ(f.h.cols, 0u);
  EXPECT_EQ(f.u, IntMatrix::identity(2));
}

}  // namespace
}  // namespace quorvane::test
