// The determinant: cofactor expansion for small symbolic matrices, fraction-
// free elimination for rational ones and for larger symbolic ones.
#include <algorithm>

#include "core/algebra/fraction_free.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/generator_poly.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

namespace {

ExprId rational_determinant(const RationalGrid& grid, ExprPool& pool, Budget* budget) {
  return rational_to_expr(pool, quorvane::rational_determinant(grid, budget));
}

// Cofactor expansion along row 0 over the columns `cols` of rows first_row ...
ExprId cofactor_determinant(const Matrix& a, size_t first_row, const std::vector<size_t>& cols, ExprPool& pool,
                            Budget* budget) {
  const size_t n = cols.size();
  if (n == 1) return a.at(first_row, cols[0]);
  if (n == 2) {
    const ExprId p = pool.mul({a.at(first_row, cols[0]), a.at(first_row + 1, cols[1])});
    const ExprId q = pool.mul({a.at(first_row, cols[1]), a.at(first_row + 1, cols[0])});
    const ExprId m = pool.mul({pool.integer_i64(-1), q});
    return simplified(sum2(p, m, pool), pool, budget);
  }
  std::vector<ExprId> terms;
  terms.reserve(n);
  std::vector<size_t> minor_cols;
  for (size_t i = 0; i < n; ++i) {
    minor_cols.clear();
    for (size_t c = 0; c < n; ++c) {
      if (c != i) minor_cols.push_back(cols[c]);
    }
    const ExprId minor = cofactor_determinant(a, first_row + 1, minor_cols, pool, budget);
    const ExprId sign = pool.integer_i64(i % 2 == 0 ? 1 : -1);
    terms.push_back(pool.mul({sign, a.at(first_row, cols[i]), minor}));
  }
  return simplified(pool.add(std::move(terms)), pool, budget);
}

}  // namespace

ExprId Matrix::det(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_matrix_error(MatrixErrorKind::NotSquare);
  const size_t n = a.rows;
  if (n == 0) return pool.integer_i64(1);
  if (n == 1) return a.entries[0];
  if (std::optional<RationalGrid> grid = rational_grid(a, pool)) return rational_determinant(*grid, pool, budget);
  if (n > kCofactorMaxOrder) {
    if (std::optional<GeneratorPolys> polys = entries_as_generator_polys(a.entries, pool, budget)) {
      GeneratorPolyDomain ring{polys->generators};
      DomainRows<GeneratorPolyDomain> rows(n);
      for (size_t i = 0; i < n; ++i) {
        rows[i].assign(polys->values.begin() + static_cast<ptrdiff_t>(i * n),
                       polys->values.begin() + static_cast<ptrdiff_t>((i + 1) * n));
      }
      return simplified(bareiss_determinant(ring, std::move(rows), budget).to_expr(pool), pool, budget);
    }
  }
  // Small matrices, and those whose entries do not commute: the expansion
  // keeps every product in row order. Non-commuting entries have no ring to
  // eliminate in, so their expansion is capped instead (n! products).
  if (n > kNonCommutativeCofactorMaxOrder) {
    throw LimitExceeded("determinant: entries that do not commute are expanded by cofactors up to order " +
                        std::to_string(kNonCommutativeCofactorMaxOrder));
  }
  std::vector<size_t> cols(n);
  for (size_t j = 0; j < n; ++j) cols[j] = j;
  return cofactor_determinant(a, 0, cols, pool, budget);
}

}  // namespace quorvane
