// Eigenvectors (a null-space basis of M − λ·I per eigenvalue) and the
// diagonalisation M·P = P·D, checked entry by entry before it is returned.
#include <utility>

#include "core/errors/area_error.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/zero_test/equality_normal_form.hpp"

namespace quorvane {

std::vector<EigenTriple> Matrix::eigenvects(const Matrix& a, ExprPool& pool, Budget* budget) {
  std::vector<EigenTriple> out;
  for (const Eigenvalue& e : eigenvals(a, pool, budget)) {
    out.push_back({e.value, e.multiplicity, nullspace(sub_scalar_identity(a, e.value, pool), pool, budget)});
  }
  return out;
}

Diagonalization Matrix::diagonalize(const Matrix& a, ExprPool& pool, Budget* budget) {
  const std::vector<EigenTriple> triples = eigenvects(a, pool, budget);
  const size_t n = a.rows;
  std::vector<Matrix> vectors;
  std::vector<ExprId> values;
  for (const EigenTriple& t : triples) {
    if (t.vectors.size() != t.multiplicity) throw make_eigen_error(EigenErrorKind::NotDiagonalizable);
    for (const Matrix& v : t.vectors) {
      vectors.push_back(v);
      values.push_back(t.value);
    }
  }
  if (vectors.size() != n) throw make_eigen_error(EigenErrorKind::NotDiagonalizable);
  std::optional<Matrix> p = from_columns(vectors);
  if (!p) throw make_eigen_error(EigenErrorKind::NullspaceFailed);
  Matrix d = zeros(n, n, pool);
  for (size_t j = 0; j < n; ++j) d.entries[j * n + j] = values[j];
  if (a.cols != n || p->rows != n || p->cols != n) throw make_eigen_error(EigenErrorKind::NotDiagonalizable);
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < n; ++i) {
      const ExprId left = simplified(pool.add(matrix_product_terms(a, *p, i, j, 0, n, pool)), pool, budget);
      const ExprId right = simplified(pool.mul({values[j], p->at(i, j)}), pool, budget);
      // Equal normal forms prove the entry; otherwise the one zero test
      // decides the difference (and says so when it cannot).
      if (left == right || equality_normal_form(left, pool, budget) == equality_normal_form(right, pool, budget)) {
        continue;
      }
      const ExprId difference = pool.add_pair(left, pool.mul({pool.integer_i64(-1), right}));
      if (!entry_is_zero(difference, pool, budget)) throw make_eigen_error(EigenErrorKind::NotDiagonalizable);
    }
  }
  return {std::move(*p), std::move(d)};
}

}  // namespace quorvane
