// LU with partial pivoting: P·A = L·U, L unit lower triangular (m×m), U upper
// trapezoidal (m×n). Exact over Q with the largest pivot in absolute value;
// otherwise over simplified expressions with the first pivot that simplifies
// to something other than a numeric zero.
#include <optional>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/polled_arithmetic.hpp"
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

// The same LU of a grid with entries of millions of bits, whose canonical
// fractions cost a gcd each (half a minute at 10^8 bits, deaf to Ctrl-C):
// the elimination runs fraction-free over the integer rows (clear_row_denominators,
// row i scaled by s_i), and each entry of L and U is made a canonical
// fraction once, at the end; every large product, exact division and gcd
// is stopped by Ctrl-C during it (PolledIntegerRing). Step k's rational
// entry (i, j), for i ≥ k, is b[i][j] / (d·s_i) with d the last pivot of b
// (1 at first), so the pivot of largest absolute value is chosen by
// products, never by fractions, and a zero is the same zero.
LuResult fraction_free_lu(RationalGrid g, size_t m, size_t n, std::vector<size_t> perm, ExprPool& pool,
                          Budget* budget) {
  const PolledIntegerRing z(budget);
  ClearedRows scaled = clear_row_denominators(std::move(g), budget);
  std::vector<std::vector<BigInt>>& b = scaled.rows;
  std::vector<BigInt>& s = scaled.multipliers;
  // Numerator and denominator of each entry of L below the diagonal and of
  // U on and above it, canonical only at the end.
  using Fraction = std::pair<BigInt, BigInt>;
  std::vector<std::vector<Fraction>> l(m, std::vector<Fraction>(m));
  std::vector<std::vector<Fraction>> u(m, std::vector<Fraction>(n));
  BigInt d(int64_t{1});
  // |b[i][k] / s_i| > |b[p][k] / s_p|, by the products of the two sides.
  auto larger = [&](size_t i, size_t p, size_t k) {
    if (mpz_cmp_ui(s[i].get(), 1) == 0 && mpz_cmp_ui(s[p].get(), 1) == 0) return BigInt::compare_abs(b[i][k], b[p][k]) > 0;
    return BigInt::compare_abs(z.mul(b[i][k], s[p]), z.mul(b[p][k], s[i])) > 0;
  };
  auto set_u_row = [&](size_t k) {
    const BigInt denominator = z.mul(d, s[k]);
    for (size_t j = k; j < n; ++j) u[k][j] = {b[k][j], denominator};
  };
  for (size_t k = 0; k < std::min(m, n); ++k) {
    size_t p = k;
    for (size_t j = k + 1; j < m; ++j) {
      if (larger(j, p, k)) p = j;
    }
    if (b[p][k].is_zero()) {
      set_u_row(k);
      continue;
    }
    if (p != k) {
      std::swap(b[p], b[k]);
      std::swap(s[p], s[k]);
      std::swap(perm[p], perm[k]);
      for (size_t c = 0; c < k; ++c) std::swap(l[p][c], l[k][c]);
    }
    set_u_row(k);
    // f = (b[i][k] / s_i) / (b[k][k] / s_k).
    for (size_t i = k + 1; i < m; ++i) {
      l[i][k] = {z.mul(b[i][k], s[k]), z.mul(b[k][k], s[i])};
    }
    fraction_free_step(z, b, k, k, d, budget);
    d = b[k][k];
  }
  auto canonical = [&](const Fraction& f) {
    if (f.first.is_zero()) return BigRat();
    return z.fraction(f.first, f.second);
  };
  RationalGrid lq(m, std::vector<BigRat>(m));
  RationalGrid uq(m, std::vector<BigRat>(n));
  for (size_t i = 0; i < m; ++i) {
    lq[i][i] = BigRat::from_i64(1);
    for (size_t c = 0; c < i; ++c) lq[i][c] = canonical(l[i][c]);
    if (i < std::min(m, n)) {
      for (size_t j = i; j < n; ++j) uq[i][j] = canonical(u[i][j]);
    }
  }
  return {grid_to_matrix(lq, pool), grid_to_matrix(uq, pool), std::move(perm)};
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
    if (has_large_entry(*grid)) return fraction_free_lu(std::move(*grid), m, a.cols, std::move(perm), pool, budget);
    require_room_for_elimination("an LU decomposition", kLuRoom * minor_bits(m, a.cols, grid_refs(*grid, a.cols)).held,
                                 budget);
    return rational_lu(std::move(*grid), m, a.cols, std::move(perm), pool, budget);
  }
  return symbolic_lu(a, std::move(perm), pool, budget);
}

}  // namespace quorvane
