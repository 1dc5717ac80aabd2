#include "core/matrix/row_reduce.hpp"

#include <numeric>
#include <optional>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/pivot_plan.hpp"
#include "core/matrix/reduced_row_echelon.hpp"

namespace quorvane {

namespace {

// The pivots of a grid with entries of millions of bits, by fraction-free
// elimination over Z: reduction over Q makes every entry a canonical
// fraction, and one gcd of 10^8-bit numbers takes half a minute deaf to
// Ctrl-C; here the rows are made integers (clear_row_denominators) and the echelon
// form is made of products and exact divisions (Sylvester's
// identity, also past a column without pivot), each large one stopped by
// Ctrl-C during it. An entry is zero here exactly where Gauss–Jordan's is (each is a
// nonzero multiple of the other), and the pivots are chosen as there: the
// first nonzero entry of the column from the current row down.
RowReduction fraction_free_pivots(RationalGrid g, Budget* budget) {
  const size_t r = g.size();
  const size_t n = r == 0 ? 0 : g[0].size();
  std::vector<std::vector<BigInt>> m = clear_row_denominators(std::move(g), budget).rows;
  RowReduction out;
  out.pivot_rows.assign(r, 0);
  std::vector<size_t> origin(r);
  for (size_t i = 0; i < r; ++i) origin[i] = i;
  BigInt previous(int64_t{1});
  size_t p = 0;
  for (size_t c = 0; c < n && p < r; ++c) {
    size_t k = p;
    while (k < r && m[k][c].is_zero()) ++k;
    if (k == r) continue;
    std::swap(m[k], m[p]);
    std::swap(origin[k], origin[p]);
    fraction_free_step(PolledIntegerRing(budget), m, p, c, previous, budget);
    previous = m[p][c];
    out.pivot_columns.push_back(c);
    out.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return out;
}

// The grid is taken over on the large route (its integers moved, not copied).
RowReduction reduce_grid(RationalGrid& grid, Budget* budget) {
  if (has_large_entry(grid)) return fraction_free_pivots(std::move(grid), budget);
  const RationalField q;
  return gauss_jordan(FieldRows<RationalField>{q}, grid, budget);
}

// The pivots found exactly over Z[symbols] where that reading applies; else
// each candidate is asked of the zero test.
RowReduction reduce_symbolic(const Matrix& m, ExprPool& pool, Budget* budget) {
  if (std::optional<PivotPlan> plan = exact_pivot_plan(m, pool, budget)) return std::move(plan->reduction);
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  return gauss_jordan(ExprRows{pool, budget}, rows, budget);
}

// The pivot columns alone: over Q the reduced row echelon form fixes them,
// and FLINT's multimodular form is a hundred times ahead of Gauss–Jordan
// over fractions (80x80 of entries below 100: under a millisecond against
// half a second).
std::vector<size_t> pivot_columns(const Matrix& m, ExprPool& pool, Budget* budget) {
  refuse_undefined_entries(m, pool, budget);
  // A matrix of numbers is read in place, without a copy of its entries.
  if (std::optional<std::vector<RationalRef>> refs = number_refs(m, pool)) {
    check_minor_size("exact elimination", m.rows, m.cols, *refs);
    // Independent columns modulo a word prime are independent over Q: every
    // column is a pivot, found in a third of the echelon form's time (the
    // column space of a nonsingular matrix).
    if (m.rows >= m.cols && m.cols > 0 && !has_large_entry(*refs) &&
        FlintMat::from_rational_refs(m.rows, m.cols, *refs).rank_modulo_prime() == m.cols) {
      std::vector<size_t> all(m.cols);
      std::iota(all.begin(), all.end(), size_t{0});
      return all;
    }
    if (std::optional<ReducedRowEchelon> echelon = reduced_row_echelon(m.rows, m.cols, *refs, budget)) {
      return std::move(echelon->pivot_columns);
    }
  }
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) {
    if (std::optional<ReducedRowEchelon> echelon = reduced_row_echelon(*grid, m.cols, budget)) {
      return std::move(echelon->pivot_columns);
    }
    return reduce_grid(*grid, budget).pivot_columns;
  }
  return reduce_symbolic(m, pool, budget).pivot_columns;
}

}  // namespace

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget) {
  refuse_undefined_entries(m, pool, budget);
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) return reduce_grid(*grid, budget);
  return reduce_symbolic(m, pool, budget);
}

size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget) { return pivot_columns(m, pool, budget).size(); }

size_t Matrix::rank(const Matrix& a, ExprPool& pool, Budget* budget) { return rank_of(a, pool, budget); }

std::vector<Matrix> Matrix::row_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return rows_as_row_vectors(a, row_reduce(a, pool, budget).pivot_rows);
}

std::vector<Matrix> Matrix::column_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return columns_as_column_vectors(a, pivot_columns(a, pool, budget));
}

}  // namespace quorvane
