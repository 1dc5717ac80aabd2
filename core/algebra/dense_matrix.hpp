// DenseMatrix<T>: a row-major matrix of owned exact values, the one shape of
// PolyMatrix (RatUniPoly entries) and IntMatrix (BigInt entries).
//
// Contract: a plain value with entries.size() == rows·cols; r×0 and 0×c
// shapes exist. Construction and transpose copy the entries (the rvalue
// construction moves them). Rows of unequal length and products of
// mismatched shapes throw PolyMatrixError; an index outside the matrix is a
// ContractViolation. The product needs, found by argument-dependent lookup,
// entry_is_zero(const T&) and entry_add_product(T& acc, const T& a,
// const T& b) (acc += a·b). The members past the generic ones exist for one
// entry type each, are constrained to it (a call on the other type does not
// compile) and are defined with it (poly_matrix.hpp, int_matrix.hpp).
#pragma once

#include <cstddef>
#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/algebra/poly_matrix_error.hpp"
#include "core/algebra/row_major.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

class BigInt;
class FlintMat;
class RatUniPoly;
struct PolySmithForm;

template <class T>
struct DenseMatrix {
  std::vector<T> entries;
  size_t rows = 0;
  size_t cols = 0;

  // No rows: 0×0; cols is the length of row 0, and the first row of another
  // length throws DimensionMismatch.
  static DenseMatrix from_rows(const std::vector<std::vector<T>>& rows) {
    DenseMatrix m;
    m.cols = checked_row_width(rows);
    m.rows = rows.size();
    m.entries = flattened_rows(rows, m.cols);
    return m;
  }
  static DenseMatrix from_rows(std::vector<std::vector<T>>&& rows) {
    DenseMatrix m;
    m.cols = checked_row_width(rows);
    m.rows = rows.size();
    m.entries = flattened_rows(std::move(rows), m.cols);
    return m;
  }
  // rows×cols zeros (no entries when either is 0); std::bad_alloc when
  // rows·cols does not fit a size_t.
  static DenseMatrix zeros(size_t rows, size_t cols) {
    DenseMatrix m;
    m.rows = rows;
    m.cols = cols;
    m.entries.resize(checked_entry_count(rows, cols));
    return m;
  }
  static DenseMatrix transpose(const DenseMatrix& m) {
    DenseMatrix t;
    t.rows = m.cols;
    t.cols = m.rows;
    t.entries = transposed_entries(m.entries, m.rows, m.cols);
    return t;
  }
  // a·b summed in increasing k, or IncompatibleMultiply when a.cols ≠ b.rows.
  static DenseMatrix mul(const DenseMatrix& a, const DenseMatrix& b) {
    if (a.cols != b.rows) throw PolyMatrixError::incompatible_multiply(a.cols, b.rows);
    DenseMatrix c = zeros(a.rows, b.cols);
    for (size_t i = 0; i < a.rows; ++i) {
      for (size_t k = 0; k < a.cols; ++k) {
        const T& left = a.entries[i * a.cols + k];
        if (entry_is_zero(left)) continue;
        for (size_t j = 0; j < b.cols; ++j) entry_add_product(c.entries[i * c.cols + j], left, b.entries[k * b.cols + j]);
      }
    }
    return c;
  }

  const T& at(size_t i, size_t j) const {
    if (i >= rows || j >= cols) contract_fail("matrix index out of range");
    return entries[i * cols + j];
  }
  std::vector<std::vector<T>> to_rows() const { return entries_to_rows(entries, rows, cols); }

  friend bool operator==(const DenseMatrix& a, const DenseMatrix& b) = default;

  static DenseMatrix from_i64_rows(const std::vector<std::vector<int64_t>>& rows)
    requires std::same_as<T, BigInt>;
  static DenseMatrix identity(size_t n)
    requires std::same_as<T, BigInt>;
  static DenseMatrix from_flint(const FlintMat& m)
    requires std::same_as<T, BigInt>;
  // smith_form_poly of the matrix.
  static PolySmithForm smith_form(const DenseMatrix& m)
    requires std::same_as<T, RatUniPoly>;
};

}  // namespace quorvane
