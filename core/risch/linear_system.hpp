// Exact Gauss-Jordan elimination over any Field, for the undetermined
// coefficients of the Risch equation solvers.
//
// Contract: the system is m rows of n field elements each and m right-hand
// values, taken over; a row of another length, or a right-hand side of
// another length than the rows, is a ContractViolation "linear system: shape
// mismatch". The result is the solution whose free unknowns are zero, or
// absent when the system is inconsistent or a pivot has no inverse (only a
// structure that is not a field, a number field over a reducible modulus,
// refuses one). The pivot of each column is the first row, from the next
// pivot row down, with a nonzero entry: no choice by size, the arithmetic is
// exact. With m = 0 the result is n zeros. The answer is that of Gauss-Jordan
// elimination with these pivots; the work is forward elimination and back
// substitution, so a banded system stays banded.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

template <Field F>
using FieldMatrix = std::vector<std::vector<FieldElement<F>>>;

template <Field F>
std::optional<std::vector<FieldElement<F>>> solve_linear_system(const F& f, FieldMatrix<F> rows,
                                                                std::vector<FieldElement<F>> rhs, size_t n) {
  const size_t m = rows.size();
  if (rhs.size() != m) contract_fail("linear system: shape mismatch");
  for (const auto& row : rows) {
    if (row.size() != n) contract_fail("linear system: shape mismatch");
  }
  // Forward elimination to echelon form, then back substitution: the pivots
  // and the solution with free unknowns zero are those of Gauss-Jordan
  // elimination (eliminating above a pivot never changes a later pivot
  // choice), without the fill-in above the pivots.
  std::vector<size_t> pivot_column;  // of each pivot row 0, 1, …
  FieldElement<F> scratch = f.zero();
  size_t r = 0;
  for (size_t c = 0; c < n && r < m; ++c) {
    size_t p = r;
    while (p < m && f.is_zero(rows[p][c])) ++p;
    if (p == m) continue;  // a free unknown
    std::swap(rows[r], rows[p]);
    std::swap(rhs[r], rhs[p]);
    // Entries left of c are zero in row r: the columns before are pivots
    // eliminated from it or free columns that were zero from row r down.
    std::optional<FieldElement<F>> inv = f.inv(rows[r][c]);
    if (!inv) return std::nullopt;
    for (size_t j = c; j < n; ++j) {
      if (!f.is_zero(rows[r][j])) rows[r][j] = f.mul(rows[r][j], *inv);
    }
    rhs[r] = f.mul(rhs[r], *inv);
    const auto& pivot = rows[r];
    for (size_t q = r + 1; q < m; ++q) {
      if (f.is_zero(rows[q][c])) continue;
      const FieldElement<F> factor = rows[q][c];
      for (size_t j = c; j < n; ++j) {
        if (!f.is_zero(pivot[j])) field_sub_product(f, rows[q][j], factor, pivot[j], scratch);
      }
      field_sub_product(f, rhs[q], factor, rhs[r], scratch);
    }
    pivot_column.push_back(c);
    ++r;
  }
  // Rows from r down are all zero now; each needs a zero right-hand side.
  for (size_t q = r; q < m; ++q) {
    if (!f.is_zero(rhs[q])) return std::nullopt;
  }
  std::vector<FieldElement<F>> x(n, f.zero());
  for (size_t i = r; i-- > 0;) {
    const size_t c = pivot_column[i];
    FieldElement<F> v = std::move(rhs[i]);
    for (size_t j = c + 1; j < n; ++j) {
      if (!f.is_zero(rows[i][j]) && !f.is_zero(x[j])) field_sub_product(f, v, rows[i][j], x[j], scratch);
    }
    x[c] = std::move(v);
  }
  return x;
}

// Over Q.
std::optional<std::vector<BigRat>> solve_linear_system_q(std::vector<std::vector<BigRat>> rows, std::vector<BigRat> rhs,
                                                         size_t n);
// Over a number field K.
std::optional<std::vector<QPoly>> solve_linear_system_k(const NumberField& k, std::vector<std::vector<QPoly>> rows,
                                                        std::vector<QPoly> rhs, size_t n);
// The tower Risch equation's system: over Q, as solve_linear_system_q.
inline std::optional<std::vector<BigRat>> solve_linear_system_tower(std::vector<std::vector<BigRat>> rows,
                                                                    std::vector<BigRat> rhs, size_t n) {
  return solve_linear_system_q(std::move(rows), std::move(rhs), n);
}

}  // namespace quorvane
