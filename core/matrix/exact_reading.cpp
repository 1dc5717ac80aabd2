/*
 * Reads a matrix over a quadratic field in two steps, first finding the one square root of its
 * entries, then reading their values against it; either may fail.
 */
#include "core/matrix/exact_reading.hpp"

#include <utility>

#include "core/algebra/row_major.hpp"

namespace quorvane {

std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<SquareRoot> root = single_square_root(pool, m.entries);
  if (!root) return std::nullopt;
  std::optional<std::vector<QuadraticNumber>> values = exact_quadratic_values(pool, m.entries, *root);
  if (!values) return std::nullopt;
  return QuadraticRows{std::move(*root), entries_to_rows(std::move(*values), m.rows, m.cols)};
}

}  // namespace quorvane
