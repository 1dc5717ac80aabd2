/*
 * Stores either kind of shape error as three numbers whose meaning depends on kind_. The factories
 * fix their order, and the constructor formats the message once, so what() only returns a pointer
 * into display_, valid while the error object lives unchanged.
 */
#include "core/matrix/poly_matrix_error.hpp"

namespace quorvane {

PolyMatrixError::PolyMatrixError(Kind kind, size_t a, size_t b, size_t c) : kind_(kind), a_(a), b_(b), c_(c) {
  if (kind == Kind::DimensionMismatch) {
    // The width found, c, is printed before the expected one, b, the reverse of the argument
    // order.
    display_ = "row " + std::to_string(a) + " has " + std::to_string(c) + " columns, expected " + std::to_string(b);
  } else {
    display_ = "cannot multiply " + std::to_string(a) + "-wide matrix by matrix with " + std::to_string(b) + " rows";
  }
}

PolyMatrixError PolyMatrixError::dimension_mismatch(size_t row, size_t expected_cols, size_t got) {
  return PolyMatrixError(Kind::DimensionMismatch, row, expected_cols, got);
}

PolyMatrixError PolyMatrixError::incompatible_multiply(size_t left_cols, size_t right_rows) {
  return PolyMatrixError(Kind::IncompatibleMultiply, left_cols, right_rows, 0);
}

// Built anew from the stored numbers on each call, unlike the display text.
std::string PolyMatrixError::debug() const {
  if (kind_ == Kind::DimensionMismatch) {
    return "DimensionMismatch { row: " + std::to_string(a_) + ", expected_cols: " + std::to_string(b_) +
           ", got: " + std::to_string(c_) + " }";
  }
  return "IncompatibleMultiply { left_cols: " + std::to_string(a_) + ", right_rows: " + std::to_string(b_) + " }";
}

}  // namespace quorvane
