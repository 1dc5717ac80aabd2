// PolyMatrixError: the shape error of the polynomial and integer matrices
// (PolyMatrix, IntMatrix), an area error raised as MatrixError (codes
// E-MAT-004 and E-MAT-005, core/errors/tables.cpp), with the fields its
// display text is made of and the debug rendering a broken contract prints.
#pragma once

#include <cstddef>
#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane {

class PolyMatrixError : public PolyMatrixErrorBase {
 public:
  // A variant with its text and no fields (all 0).
  PolyMatrixError(Kind kind, std::string message) : PolyMatrixError(kind, std::move(message), 0, 0, 0) {}

  static PolyMatrixError dimension_mismatch(size_t row, size_t expected_cols, size_t got);
  static PolyMatrixError incompatible_multiply(size_t left_cols, size_t right_rows);

  // DimensionMismatch: row, expected_cols, got; IncompatibleMultiply:
  // left_cols, right_rows (the other fields 0).
  size_t row() const noexcept { return a_; }
  size_t expected_cols() const noexcept { return b_; }
  size_t got() const noexcept { return c_; }
  size_t left_cols() const noexcept { return a_; }
  size_t right_rows() const noexcept { return b_; }

  // what(): "row 1 has 1 columns, expected 2", "cannot multiply 3-wide
  // matrix by matrix with 2 rows". debug(): "DimensionMismatch { row: 2,
  // expected_cols: 3, got: 1 }", the form a broken contract prints.
  std::string debug() const;

 private:
  PolyMatrixError(Kind kind, std::string message, size_t a, size_t b, size_t c)
      : PolyMatrixErrorBase(kind, std::move(message)), a_(a), b_(b), c_(c) {}
  size_t a_, b_, c_;
};

}  // namespace quorvane
