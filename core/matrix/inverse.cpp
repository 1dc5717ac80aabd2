// The inverse: exact over Q for rational matrices (FLINT's), over
// Z[generators] for symbolic ones by fraction-free elimination, so entries
// grow like minors and every division is exact.
#include "core/algebra/fraction_free.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/float_lu.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/generator_poly.hpp"

namespace quorvane {

namespace {

Matrix rational_inverse_matrix(size_t n, const std::vector<RationalRef>& entries, ExprPool& pool, Budget* budget) {
  std::optional<RationalGrid> inverse = rational_inverse(n, entries, budget);
  if (!inverse) throw make_matrix_error(MatrixErrorKind::SingularMatrix);
  return grid_to_matrix(*inverse, pool);
}

// X/δ entry by entry, simplified. A δ that is zero for its values though not
// as a polynomial (its generators are related: sqrt(2)² − 2) is a singular
// matrix, never a divisor; one the zero test cannot decide is no divisor
// either (ZeroUndecided).
Matrix symbolic_inverse(const Matrix& a, ExprPool& pool, Budget* budget) {
  const size_t n = a.rows;
  std::optional<GeneratorPolys> polys = entries_as_generator_polys(a.entries, pool, budget);
  // Entries that do not commute have no ring to invert in.
  if (!polys) throw make_linear_algebra_error(LinearAlgebraErrorKind::NonRationalEntry);
  GeneratorPolyDomain ring{polys->generators};
  DomainRows<GeneratorPolyDomain> rows(n);
  for (size_t i = 0; i < n; ++i) {
    rows[i].assign(polys->values.begin() + static_cast<ptrdiff_t>(i * n),
                   polys->values.begin() + static_cast<ptrdiff_t>((i + 1) * n));
  }
  auto inverse = bareiss_inverse(ring, rows, budget);
  if (!inverse) throw make_matrix_error(MatrixErrorKind::SingularMatrix);
  const auto& [x, delta] = *inverse;
  const ExprId det = simplified(delta.to_expr(pool), pool, budget);
  if (entry_is_zero(det, pool, budget)) throw make_matrix_error(MatrixErrorKind::SingularMatrix);
  const ExprId inv_det = pool.pow(det, pool.integer_i64(-1));
  Matrix out;
  out.rows = out.cols = n;
  out.entries.reserve(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      out.entries.push_back(simplified(pool.mul({x[i][j].to_expr(pool), inv_det}), pool, budget));
    }
  }
  return out;
}

}  // namespace

Matrix Matrix::inverse(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_matrix_error(MatrixErrorKind::NotSquare);
  refuse_undefined_entries(a, pool, budget);
  if (std::optional<std::vector<RationalRef>> refs = number_refs(a, pool)) {
    return rational_inverse_matrix(a.rows, *refs, pool, budget);
  }
  if (std::optional<RationalGrid> grid = rational_grid(a, pool, "inverse")) {
    return rational_inverse_matrix(a.rows, square_row_refs(*grid), pool, budget);
  }
  if (std::optional<Matrix> inverse = float_inverse(a, pool, budget)) return std::move(*inverse);
  return symbolic_inverse(a, pool, budget);
}

}  // namespace quorvane
