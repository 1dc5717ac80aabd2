// The polynomial matrices: shapes, products and their errors (an area error
// raised as MatrixError). The Smith form over Q[x] is tested in
// test_smith_form.cpp.
#include <gtest/gtest.h>

#include <random>

#include "core/algebra/poly_matrix.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/algebra/poly_matrix_checks.hpp"

namespace quorvane::test {
namespace {

// Builds small matrices of rational polynomials by hand and compares sizes, entries and printed
// text with expected values. Matrices come from from_rows, which takes the width from row 0 and
// holds the later rows to it, or from the helper pm, whose innermost lists are coefficients with
// the constant term first. Transpose and product then run on these matrices, while mismatched
// shapes must end in a PolyMatrixError carrying the offending sizes.
TEST(PolyMatrix, ShapesFromRows) {
  RatUniPoly p = rpi({1, 1}), q = rpi({0, 2});
  PolyMatrix m = PolyMatrix::from_rows({{p, q}, {q, p}, {p, p}});
  EXPECT_EQ(m.rows, 3u);
  EXPECT_EQ(m.cols, 2u);
  EXPECT_EQ(m.at(1, 0), q);
  PolyMatrix none = PolyMatrix::from_rows(std::vector<std::vector<RatUniPoly>>{});
  EXPECT_EQ(none.rows, 0u);
  EXPECT_EQ(none.cols, 0u);
  // Two empty rows still count as rows, so the shape is 2×0 and differs from the 0×0 of an empty
  // list.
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
      // A call that returns normally would skip every check in the catch block, so a missing error
      // has to be reported here.
      ADD_FAILURE() << "no error for " << c.display;
    } catch (const PolyMatrixError& e) {
      EXPECT_EQ(e.kind(), PolyMatrixError::Kind::DimensionMismatch);
      EXPECT_STREQ(e.code(), "E-MAT-004");
      EXPECT_EQ(e.raised_as(), ErrorArea::Matrix);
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
    EXPECT_STREQ(e.code(), "E-MAT-005");
    EXPECT_EQ(e.left_cols(), 3u);
    EXPECT_EQ(e.right_rows(), 2u);
    EXPECT_STREQ(e.what(), "cannot multiply 3-wide matrix by matrix with 2 rows");
    EXPECT_EQ(e.debug(), "IncompatibleMultiply { left_cols: 3, right_rows: 2 }");
  }
}

TEST(PolyMatrix, Product) {
  PolyMatrix a = pm({{{0, 1}, {1}}, {{-1}, {0, 1}}});
  PolyMatrix b = pm({{{0, 1}, {-1}}, {{1}, {0, 1}}});
  // Entry (0, 0) is x·x + 1·1 = x^2 + 1, and entry (0, 1) is x·(-1) + 1·x, which must cancel to a
  // true 0.
  EXPECT_EQ(pm_text(PolyMatrix::mul(a, b)), "[[x^2 + 1, 0], [0, x^2 + 1]]");
  // An inner size of 0 gives zeros.
  PolyMatrix left = PolyMatrix::from_rows({{}, {}});
  // The 0×3 shape is set field by field because from_rows has no row to read a width from.
  PolyMatrix right;
  right.rows = 0;
  right.cols = 3;
  PolyMatrix z = PolyMatrix::mul(left, right);
  EXPECT_EQ(z.rows, 2u);
  EXPECT_EQ(z.cols, 3u);
  for (const auto& e : z.entries) EXPECT_TRUE(e.is_zero());
}

}  // namespace
}  // namespace quorvane::test
