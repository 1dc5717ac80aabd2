// Integer matrices: shapes and errors of IntMatrix, the broken contracts of
// the Smith steps over Z, and the Hermite driver against FLINT's
// fmpz_mat_hnf. The Smith form over Z is tested beside the one over Q[x],
// by the same typed tests (test_smith_form.cpp).
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>

#include "core/algebra/int_matrix.hpp"
#include "core/algebra/smith_form_integer.hpp"
#include "tests/cpp/algebra/flint_int_reference.hpp"
#include "tests/cpp/algebra/poly_matrix_checks.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane::test {
namespace {

using Rows64 = std::vector<std::vector<int64_t>>;

std::string text(const IntMatrix& m) { return matrix_text(m); }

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

// No rows give three empty lists (the driver's empty shapes are in
// test_smith_form.cpp).
TEST(SmithFormInteger, NoRows) {
  IntegerSmithRows none = smith_form_integer({});
  EXPECT_TRUE(none.d.empty() && none.u.empty() && none.v.empty());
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
