// PolyMatrixError: the shape error of the polynomial and integer matrices
// (PolyMatrix, IntMatrix), with its display text and the debug rendering a
// broken contract prints.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace quorvane {

class PolyMatrixError : public std::exception {
 public:
  enum class Kind { DimensionMismatch, IncompatibleMultiply };

  static PolyMatrixError dimension_mismatch(size_t row, size_t expected_cols, size_t got);
  static PolyMatrixError incompatible_multiply(size_t left_cols, size_t right_rows);

  Kind kind() const noexcept { return kind_; }
  // DimensionMismatch: row, expected_cols, got; IncompatibleMultiply:
  // left_cols, right_rows (the other fields 0).
  size_t row() const noexcept { return a_; }
  size_t expected_cols() const noexcept { return b_; }
  size_t got() const noexcept { return c_; }
  size_t left_cols() const noexcept { return a_; }
  size_t right_rows() const noexcept { return b_; }

  // "row 1 has 1 columns, expected 2", "cannot multiply 3-wide matrix by
  // matrix with 2 rows".
  const char* what() const noexcept override { return display_.c_str(); }
  // "DimensionMismatch { row: 2, expected_cols: 3, got: 1 }", the form a
  // broken contract prints.
  std::string debug() const;

 private:
  PolyMatrixError(Kind kind, size_t a, size_t b, size_t c);
  Kind kind_;
  size_t a_, b_, c_;
  std::string display_;
};

}  // namespace quorvane
