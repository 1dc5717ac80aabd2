/*
 * Builds the two shape errors and renders their fields. Both kinds keep their numbers in the same
 * three slots, read by kind, so the order in which a factory passes them must match what debug()
 * and the accessors take out.
 */
#include "core/algebra/poly_matrix_error.hpp"

namespace quorvane {

PolyMatrixError PolyMatrixError::dimension_mismatch(size_t row, size_t expected_cols, size_t got) {
  return PolyMatrixError(Kind::DimensionMismatch,
                         "row " + std::to_string(row) + " has " + std::to_string(got) + " columns, expected " +
                             std::to_string(expected_cols),
                         row, expected_cols, got);
}

PolyMatrixError PolyMatrixError::incompatible_multiply(size_t left_cols, size_t right_rows) {
  // The third slot has no meaning for this kind and stays 0.
  return PolyMatrixError(Kind::IncompatibleMultiply,
                         "cannot multiply " + std::to_string(left_cols) + "-wide matrix by matrix with " +
                             std::to_string(right_rows) + " rows",
                         left_cols, right_rows, 0);
}

std::string PolyMatrixError::debug() const {
  if (kind() == Kind::DimensionMismatch) {
    return "DimensionMismatch { row: " + std::to_string(a_) + ", expected_cols: " + std::to_string(b_) +
           ", got: " + std::to_string(c_) + " }";
  }
  // Any kind but DimensionMismatch ends here; an error built from a message alone prints zeros in
  // its fields.
  return "IncompatibleMultiply { left_cols: " + std::to_string(a_) + ", right_rows: " + std::to_string(b_) + " }";
}

}  // namespace quorvane
