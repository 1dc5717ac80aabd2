#include "core/matrix/row_reduce.hpp"

#include <optional>
#include <utility>

#include "core/algebra/rational_field.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/pivot_plan.hpp"

namespace quorvane {

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget) {
  refuse_undefined_entries(m, pool, budget);
  if (std::optional<RationalGrid> grid = rational_grid(m, pool)) {
    const RationalField q;
    return gauss_jordan(FieldRows<RationalField>{q}, *grid, budget);
  }
  // The pivots found exactly over Z[symbols] where that reading applies;
  // else each candidate is asked of the zero test.
  if (std::optional<PivotPlan> plan = exact_pivot_plan(m, pool, budget)) return std::move(plan->reduction);
  std::vector<std::vector<ExprId>> rows = m.to_rows();
  return gauss_jordan(ExprRows{pool, budget}, rows, budget);
}

size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget) {
  return row_reduce(m, pool, budget).pivot_columns.size();
}

size_t Matrix::rank(const Matrix& a, ExprPool& pool, Budget* budget) { return rank_of(a, pool, budget); }

std::vector<Matrix> Matrix::row_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return rows_as_row_vectors(a, row_reduce(a, pool, budget).pivot_rows);
}

std::vector<Matrix> Matrix::column_space(const Matrix& a, ExprPool& pool, Budget* budget) {
  return columns_as_column_vectors(a, row_reduce(a, pool, budget).pivot_columns);
}

}  // namespace quorvane
