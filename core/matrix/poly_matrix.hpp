// PolyMatrix: a matrix of RatUniPoly, the value the normal forms over Q[x]
// work on; PolyMatrixError: the shape error shared with IntMatrix.
//
// Contract: a plain value, row-major (entry (i, j) at i·cols + j) with
// entries.size() == rows·cols; r×0 and 0×c shapes exist. Construction and
// transpose copy the entries. Rows of unequal length and products of
// mismatched shapes throw PolyMatrixError; an index outside the matrix is a
// ContractViolation.
#pragma once

#include <cstddef>
#include <vector>

#include "core/matrix/poly_matrix_error.hpp"
#include "core/matrix/rat_uni_poly.hpp"

namespace quorvane {

struct PolySmithForm;

struct PolyMatrix {
  std::vector<RatUniPoly> entries;
  size_t rows = 0;
  size_t cols = 0;

  // No rows: 0×0; cols is the length of row 0, and the first row of another
  // length throws DimensionMismatch.
  static PolyMatrix from_rows(const std::vector<std::vector<RatUniPoly>>& rows);
  // Moves the entries in; the same shape rule.
  static PolyMatrix from_rows(std::vector<std::vector<RatUniPoly>>&& rows);
  static PolyMatrix transpose(const PolyMatrix& m);
  // a·b, or IncompatibleMultiply when a.cols ≠ b.rows.
  static PolyMatrix mul(const PolyMatrix& a, const PolyMatrix& b);
  // The Smith normal form with its transforms (smith_form_poly).
  static PolySmithForm smith_form(const PolyMatrix& m);

  const RatUniPoly& at(size_t i, size_t j) const;
  std::vector<std::vector<RatUniPoly>> to_rows() const;

  friend bool operator==(const PolyMatrix& a, const PolyMatrix& b) = default;
};

}  // namespace quorvane
