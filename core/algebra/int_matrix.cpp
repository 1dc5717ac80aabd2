/*
 * Moves integer matrices between nested rows, the flat row-major entries of IntMatrix and FLINT's
 * type, and computes Hermite and Smith forms by handing rows to a solver and packing its results
 * back. Inputs without rows or columns skip the solver.
 */
#include "core/algebra/int_matrix.hpp"

#include <utility>

#include "core/algebra/smith_form_integer.hpp"

namespace quorvane {

template <>
IntMatrix IntMatrix::from_i64_rows(const std::vector<std::vector<int64_t>>& rows) {
  IntMatrix m;
  m.cols = checked_row_width(rows);
  m.rows = rows.size();
  m.entries.reserve(m.rows * m.cols);
  for (const auto& row : rows) {
    for (int64_t v : row) m.entries.emplace_back(v);
  }
  return m;
}

template <>
IntMatrix IntMatrix::identity(size_t n) {
  IntMatrix m = zeros(n, n);
  // Row-major diagonal entries lie n + 1 apart: for n = 3, indices 0, 4 and 8.
  for (size_t i = 0; i < n; ++i) m.entries[i * n + i] = BigInt(1);
  return m;
}

template <>
IntMatrix IntMatrix::from_flint(const FlintMat& m) {
  IntMatrix out;
  out.rows = m.rows();
  out.cols = m.cols();
  out.entries = flattened_rows(m.to_rows(), out.cols);
  return out;
}

IntHermiteForm hermite_form_integer(const IntMatrix& a) {
  if (a.rows == 0 || a.cols == 0) return IntHermiteForm{IntMatrix::zeros(a.rows, a.cols), IntMatrix::identity(a.rows)};
  FlintMat input = FlintMat::from_rows(a.to_rows(), a.cols);
  // The transform combines rows from the left (u·a = h), so its order is a.rows whatever a.cols
  // is.
  FlintMat h(a.rows, a.cols), u(a.rows, a.rows);
  input.hnf_transform(h, u);
  return IntHermiteForm{IntMatrix::from_flint(h), IntMatrix::from_flint(u)};
}

IntSmithForm smith_form_integer_matrix(const IntMatrix& a, Budget* budget) {
  if (a.rows == 0 || a.cols == 0) {
    // A 0×3 input gives a 0×0 left transform and a 3×3 right one.
    return IntSmithForm{IntMatrix::zeros(a.rows, a.cols), IntMatrix::identity(a.rows), IntMatrix::identity(a.cols)};
  }
  IntegerSmithRows r = smith_form_integer(a.to_rows(), budget);
  return IntSmithForm{IntMatrix::from_rows(std::move(r.d)), IntMatrix::from_rows(std::move(r.u)),
                      IntMatrix::from_rows(std::move(r.v))};
}

}  // namespace quorvane
