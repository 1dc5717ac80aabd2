// LU with partial pivoting: P·A = L·U, L unit lower triangular (m×m), U upper
// trapezoidal (m×n). Exact over Q with the largest pivot in absolute value;
// otherwise over simplified expressions with the first pivot that simplifies
// to something other than a numeric zero.
#include <optional>
#include <utility>

#include "core/algebra/rational_field.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

namespace {

LuResult rational_lu(RationalGrid g, size_t m, size_t n, std::vector<size_t> perm, ExprPool& pool, Budget* budget) {
  RationalGrid l(m, std::vector<BigRat>(m));
  RationalGrid u(m, std::vector<BigRat>(n));
  for (size_t i = 0; i < m; ++i) l[i][i] = BigRat::from_i64(1);
  BigRat scratch;
  for (size_t k = 0; k < std::min(m, n); ++k) {
    size_t p = k;
    for (size_t j = k + 1; j < m; ++j) {
      if (g[j][k].abs() > g[p][k].abs()) p = j;
    }
    if (g[p][k].is_zero()) {
      for (size_t j = k; j < n; ++j) u[k][j] = g[k][j];
      continue;
    }
    if (p != k) {
      std::swap(g[p], g[k]);
      std::swap(perm[p], perm[k]);
      for (size_t c = 0; c < k; ++c) std::swap(l[p][c], l[k][c]);
    }
    for (size_t j = k; j < n; ++j) u[k][j] = g[k][j];
    const RationalField q;
    for (size_t i = k + 1; i < m; ++i) {
      charge(budget, n - k);
      poll_if_large(budget, q.size_bits(g[i][k]) + q.size_bits(g[k][k]));
      BigRat f = g[i][k] / g[k][k];
      for (size_t j = k; j < n; ++j) {
        poll_if_large(budget, q.size_bits(f) + q.size_bits(g[k][j]));
        g[i][j].sub_product(f, g[k][j], scratch);
      }
      l[i][k] = std::move(f);
    }
  }
  return {grid_to_matrix(l, pool), grid_to_matrix(u, pool), std::move(perm)};
}

LuResult symbolic_lu(const Matrix& a, std::vector<size_t> perm, ExprPool& pool, Budget* budget) {
  const size_t m = a.rows;
  const size_t n = a.cols;
  std::vector<std::vector<ExprId>> rows = a.to_rows();
  Matrix l = Matrix::identity(m, pool);
  Matrix u = Matrix::zeros(m, n, pool);
  for (size_t k = 0; k < std::min(m, n); ++k) {
    // A candidate is judged by its simplified value, as row reduction does,
    // so an entry such as x − x (or sqrt(2)² − 2) is never taken for a pivot,
    // and one the zero test cannot decide stops the decomposition.
    std::optional<ExprId> pivot;
    size_t p = k;
    for (; p < m; ++p) {
      const ExprId s = simplified(rows[p][k], pool, budget);
      if (!entry_is_zero(s, pool, budget)) {
        pivot = s;
        break;
      }
    }
    if (!pivot) {
      for (size_t j = k; j < n; ++j) u.entries[k * n + j] = rows[k][j];
      continue;
    }
    if (p != k) {
      std::swap(rows[p], rows[k]);
      std::swap(perm[p], perm[k]);
      for (size_t c = 0; c < k; ++c) std::swap(l.entries[p * m + c], l.entries[k * m + c]);
    }
    rows[k][k] = *pivot;
    const ExprId inv = simplified_inverse(*pivot, pool, budget);
    for (size_t j = k; j < n; ++j) u.entries[k * n + j] = rows[k][j];
    for (size_t i = k + 1; i < m; ++i) {
      const ExprId f = simplified(pool.mul({rows[i][k], inv}), pool, budget);
      l.entries[i * m + k] = f;
      for (size_t j = k; j < n; ++j) rows[i][j] = simplified_sub_product(rows[i][j], f, rows[k][j], pool, budget);
    }
  }
  return {std::move(l), std::move(u), std::move(perm)};
}

}  // namespace

LuResult Matrix::lu(const Matrix& a, ExprPool& pool, Budget* budget) {
  const size_t m = a.rows;
  if (m == 0) return {Matrix{}, Matrix{{}, 0, a.cols}, {}};
  refuse_undefined_entries(a, pool, budget);
  std::vector<size_t> perm(m);
  for (size_t i = 0; i < m; ++i) perm[i] = i;
  if (std::optional<RationalGrid> grid = rational_grid(a, pool)) {
    return rational_lu(std::move(*grid), m, a.cols, std::move(perm), pool, budget);
  }
  return symbolic_lu(a, std::move(perm), pool, budget);
}

}  // namespace quorvane
