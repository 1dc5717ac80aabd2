#include "core/matrix/exact_reading.hpp"

#include <utility>

#include "core/algebra/row_major.hpp"

namespace quorvane {

std::optional<RationalGrid> exact_rational_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<std::vector<BigRat>> values = exact_rational_values(pool, m.entries);
  if (!values) return std::nullopt;
  RationalGrid rows = entries_to_rows(std::move(*values), m.rows, m.cols);
  check_grid_size(rows, m.cols);
  return rows;
}

std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<SquareRoot> root = single_square_root(pool, m.entries);
  if (!root) return std::nullopt;
  std::optional<std::vector<QuadraticNumber>> values = exact_quadratic_values(pool, m.entries, *root);
  if (!values) return std::nullopt;
  return QuadraticRows{std::move(*root), entries_to_rows(std::move(*values), m.rows, m.cols)};
}

}  // namespace quorvane
