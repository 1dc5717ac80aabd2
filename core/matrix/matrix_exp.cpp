// exp(A) in closed form through a similarity: P·exp(D)·P⁻¹ for a
// diagonalisable A, else P·exp(J)·P⁻¹ from the Jordan form, where a Jordan
// block of λ of size s has exp(λ)/(j − i)! at (i, j) for i ≤ j. The
// factorials are exact integers, so blocks of any size are right.
#include "core/errors/area_error.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"

namespace quorvane {

namespace {

ExprId exp_of(ExprId x, ExprPool& pool, Budget* budget) {
  return simplified(pool.func(FunctionHead::Exp, {x}), pool, budget);
}

// P·E·P⁻¹, its entries as the products give them.
Matrix similarity_product(const Matrix& p, const Matrix& e, ExprPool& pool, Budget* budget) {
  Matrix p_inv;
  try {
    p_inv = Matrix::inverse(p, pool, budget);
  } catch (const LinearAlgebraError& e) {
    // An undecided determinant is no proof of a singular P.
    if (e.kind() == LinearAlgebraErrorKind::ZeroUndecided) throw;
    throw make_linear_algebra_error(LinearAlgebraErrorKind::SingularSimilarity);
  } catch (const AreaError&) {
    throw make_linear_algebra_error(LinearAlgebraErrorKind::SingularSimilarity);
  }
  try {
    return Matrix::matmul(Matrix::matmul(p, e, pool), p_inv, pool);
  } catch (const MatrixError&) {
    throw make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed);
  }
}

// exp(J) block by block: a block runs while the superdiagonal holds the
// Integer 1 and the diagonal the same eigenvalue node.
Matrix exp_of_jordan(const Matrix& j, ExprPool& pool, Budget* budget) {
  const size_t n = j.rows;
  const ExprId one = pool.integer_i64(1);
  const ExprId minus_one = pool.integer_i64(-1);
  Matrix e = Matrix::zeros(n, n, pool);
  for (size_t r = 0; r < n;) {
    const ExprId lambda = j.at(r, r);
    size_t s = 1;
    while (r + s < n && j.at(r + s - 1, r + s) == one && j.at(r + s, r + s) == lambda) ++s;
    const ExprId exp_lambda = exp_of(lambda, pool, budget);
    // (j − i)! for every offset of the block, exact.
    BigInt factorial(1);
    for (size_t offset = 0; offset < s; ++offset) {
      if (offset > 0) factorial *= BigInt::from_u64(offset);
      const ExprId entry =
          simplified(pool.mul({exp_lambda, one, pool.pow(pool.integer(factorial), minus_one)}), pool, budget);
      for (size_t i = 0; i + offset < s; ++i) e.entries[(r + i) * n + r + i + offset] = entry;
    }
    r += s;
  }
  return e;
}

}  // namespace

Matrix Matrix::matrix_exp(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
  const size_t n = a.rows;
  std::optional<Diagonalization> diag;
  try {
    diag = diagonalize(a, pool, budget);
  } catch (const EigenError&) {
    // Not diagonalisable (or no eigenvalues in closed form): the Jordan route decides.
  }
  if (diag) {
    Matrix e = zeros(n, n, pool);
    for (size_t i = 0; i < n; ++i) e.entries[i * n + i] = exp_of(diag->d.at(i, i), pool, budget);
    return similarity_product(diag->p, e, pool, budget);
  }
  JordanDecomposition jordan = jordan_form(a, pool, budget);
  return similarity_product(jordan.p, exp_of_jordan(jordan.j, pool, budget), pool, budget);
}

}  // namespace quorvane
