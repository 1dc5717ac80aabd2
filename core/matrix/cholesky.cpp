// The Cholesky factor A = L·Lᵀ. A rational matrix is decided exactly: it must
// be symmetric, and the pivots of its LDLᵀ factorisation over Q positive;
// the factor is then rational when every pivot is the square of a rational,
// and otherwise holds the square roots of the pivots. Other matrices must be
// proven symmetric, with no pivot proven zero where it divides; they get the
// factor of simplified expressions, with no test of the pivots' signs.
#include <optional>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

namespace {

[[noreturn]] void not_positive_definite() {
  throw make_linear_algebra_error(LinearAlgebraErrorKind::NotPositiveDefinite);
}

Matrix rational_cholesky(const RationalGrid& a, ExprPool& pool, Budget* budget) {
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (a[i][j] != a[j][i]) not_positive_definite();
    }
  }
  // A = U·D·Uᵀ with U unit lower triangular: positive definite exactly when
  // every pivot d_j is positive, and then L(i, j) = U(i, j)·√d_j.
  RationalGrid unit(n, std::vector<BigRat>(n));
  std::vector<BigRat> pivots(n);
  BigRat scratch;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j <= i; ++j) {
      BigRat s = a[i][j];
      for (size_t k = 0; k < j; ++k) s.sub_product(unit[i][k] * unit[j][k], pivots[k], scratch);
      if (j < i) {
        unit[i][j] = s / pivots[j];
      } else {
        if (s.sign() <= 0) not_positive_definite();
        pivots[i] = std::move(s);
        unit[i][i] = BigRat::from_i64(1);
      }
    }
  }
  std::vector<std::optional<BigRat>> roots(n);
  bool rational = true;
  for (size_t j = 0; j < n; ++j) rational = (roots[j] = exact_rational_sqrt(pivots[j])).has_value() && rational;
  if (rational) {
    RationalGrid l(n, std::vector<BigRat>(n));
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j <= i; ++j) l[i][j] = unit[i][j] * *roots[j];
    }
    return grid_to_matrix(l, pool);
  }
  Matrix l = Matrix::zeros(n, n, pool);
  std::vector<ExprId> root_ids(n);
  for (size_t j = 0; j < n; ++j) root_ids[j] = rational_sqrt_expr(pivots[j], pool, budget);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j <= i; ++j) {
      l.entries[i * n + j] =
          i == j ? root_ids[j] : simplified(pool.mul({rational_to_expr(pool, unit[i][j]), root_ids[j]}), pool, budget);
    }
  }
  return l;
}

// L·Lᵀ is symmetric, so a factor of a matrix not proven symmetric would be
// the factor of its lower triangle only: each m_ij − m_ji must be proven zero
// (one the zero test cannot decide stops the factorisation, entry_is_zero).
void require_symmetric(const Matrix& a, ExprPool& pool, Budget* budget) {
  const ExprId minus_one = pool.integer_i64(-1);
  for (size_t i = 0; i < a.rows; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (a.at(i, j) == a.at(j, i)) continue;
      const ExprId difference = sum2(a.at(i, j), pool.mul({minus_one, a.at(j, i)}), pool);
      if (!entry_is_zero(difference, pool, budget)) not_positive_definite();
    }
  }
}

Matrix symbolic_cholesky(const Matrix& a, ExprPool& pool, Budget* budget) {
  const size_t n = a.rows;
  require_symmetric(a, pool, budget);
  Matrix l = Matrix::zeros(n, n, pool);
  const ExprId minus_one = pool.integer_i64(-1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j <= i; ++j) {
      ExprId s = pool.integer_i64(0);
      for (size_t k = 0; k < j; ++k) {
        s = simplified(sum2(s, pool.mul({l.entries[i * n + k], l.entries[j * n + k]}), pool), pool, budget);
      }
      const ExprId u = simplified(sum2(a.at(i, j), pool.mul({minus_one, s}), pool), pool, budget);
      // A zero pivot above the last row would be a divisor: 0^-1 is no entry
      // of a factor (a positive definite matrix has no zero pivot). One the
      // zero test cannot decide stops the factorisation (entry_is_zero).
      if (j == i && i + 1 < n && entry_is_zero(u, pool, budget)) not_positive_definite();
      l.entries[i * n + j] = j < i ? simplified(pool.mul({u, pool.pow(l.entries[j * n + j], minus_one)}), pool, budget)
                                   : simplified(pool.func(FunctionHead::Sqrt, {u}), pool, budget);
    }
  }
  return l;
}

}  // namespace

Matrix Matrix::cholesky(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
  refuse_undefined_entries(a, pool, budget);
  // A matrix of numbers that is not symmetric is refused as it is read, in
  // place: before the room for a copy of its entries is asked.
  if (const std::optional<std::vector<RationalRef>> refs = number_refs(a, pool)) {
    // Equal numerators over equal denominators, a missing one being 1.
    auto same = [](const RationalRef& x, const RationalRef& y) {
      if (mpz_cmp(x.num, y.num) != 0) return false;
      const bool x_whole = x.den == nullptr || mpz_cmp_ui(x.den, 1) == 0;
      const bool y_whole = y.den == nullptr || mpz_cmp_ui(y.den, 1) == 0;
      return x_whole || y_whole ? x_whole == y_whole : mpz_cmp(x.den, y.den) == 0;
    };
    for (size_t i = 0; i < a.rows; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (!same((*refs)[i * a.cols + j], (*refs)[j * a.cols + i])) not_positive_definite();
      }
    }
  }
  if (std::optional<RationalGrid> grid = rational_grid(a, pool)) return rational_cholesky(*grid, pool, budget);
  return symbolic_cholesky(a, pool, budget);
}

}  // namespace quorvane
