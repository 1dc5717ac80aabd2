#include "core/matrix/exact_reading.hpp"

#include <utility>

namespace quorvane {

namespace {

// The row-major values of m as its rows.
template <class T>
std::vector<std::vector<T>> as_rows(const Matrix& m, std::vector<T>&& values) {
  std::vector<std::vector<T>> rows(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    rows[i].reserve(m.cols);
    for (size_t j = 0; j < m.cols; ++j) rows[i].push_back(std::move(values[i * m.cols + j]));
  }
  return rows;
}

}  // namespace

std::optional<RationalGrid> exact_rational_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<std::vector<BigRat>> values = exact_rational_values(pool, m.entries);
  if (!values) return std::nullopt;
  return as_rows(m, std::move(*values));
}

std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool) {
  std::optional<SquareRoot> root = single_square_root(pool, m.entries);
  if (!root) return std::nullopt;
  std::optional<std::vector<QuadraticNumber>> values = exact_quadratic_values(pool, m.entries, *root);
  if (!values) return std::nullopt;
  return QuadraticRows{std::move(*root), as_rows(m, std::move(*values))};
}

}  // namespace quorvane
