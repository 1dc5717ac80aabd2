/*
 * Builds, transposes, multiplies and unpacks row-major matrices of polynomials, with the layout
 * work left to the row_major.hpp helpers and the Smith form to smith_form_poly.
 */
#include "core/matrix/poly_matrix.hpp"

#include <utility>

#include "core/kernel/contract.hpp"
#include "core/matrix/row_major.hpp"
#include "core/matrix/smith_form_poly.hpp"

namespace quorvane {


PolyMatrix PolyMatrix::from_rows(const std::vector<std::vector<RatUniPoly>>& rows) {
  PolyMatrix m;
  m.cols = checked_row_width(rows);
  m.rows = rows.size();
  m.entries = flattened_rows(rows, m.cols);
  return m;
}

PolyMatrix PolyMatrix::from_rows(std::vector<std::vector<RatUniPoly>>&& rows) {
  PolyMatrix m;
  // Both sizes are read before std::move gives the rows away, as their contents can't be relied on
  // afterwards.
  m.cols = checked_row_width(rows);
  m.rows = rows.size();
  m.entries = flattened_rows(std::move(rows), m.cols);
  return m;
}

PolyMatrix PolyMatrix::transpose(const PolyMatrix& m) {
  PolyMatrix t;
  t.rows = m.cols;
  t.cols = m.rows;
  t.entries = transposed_entries(m.entries, m.rows, m.cols);
  return t;
}

PolyMatrix PolyMatrix::mul(const PolyMatrix& a, const PolyMatrix& b) {
  if (a.cols != b.rows) throw PolyMatrixError::incompatible_multiply(a.cols, b.rows);
  PolyMatrix c;
  c.rows = a.rows;
  c.cols = b.cols;
  // The sums start from default-constructed polynomials, which must therefore be zero; with a.cols
  // == 0 nothing is added and they are the result.
  c.entries.resize(a.rows * b.cols);
  for (size_t i = 0; i < a.rows; ++i) {
    for (size_t k = 0; k < a.cols; ++k) {
      const RatUniPoly& left = a.entries[i * a.cols + k];
      // With k outside j, one zero on the left skips a whole row of b. For 2×3 times 3×2, a(1, 2)
      // at offset 5 meets b's offsets 4 and 5 and adds into c's 2 and 3.
      if (left.is_zero()) continue;
      for (size_t j = 0; j < b.cols; ++j) {
        RatUniPoly& sum = c.entries[i * c.cols + j];
        sum = RatUniPoly::add(sum, RatUniPoly::mul(left, b.entries[k * b.cols + j]));
      }
    }
  }
  return c;
}

PolySmithForm PolyMatrix::smith_form(const PolyMatrix& m) { return smith_form_poly(m); }

const RatUniPoly& PolyMatrix::at(size_t i, size_t j) const {
  // Each index is checked by itself: in a 2×3 matrix (0, 3) gives offset 3, which is inside
  // entries but belongs to (1, 0).
  if (i >= rows || j >= cols) contract_fail("PolyMatrix: index out of range");
  return entries[i * cols + j];
}

std::vector<std::vector<RatUniPoly>> PolyMatrix::to_rows() const {
  return entries_to_rows(entries, rows, cols);
}

}  // namespace quorvane
