// The minimal polynomial: the monic-up-to-scaling divisor of least degree of
// the characteristic polynomial that annihilates the matrix, as a primitive
// integer polynomial in a fresh λ.
//
// Rational matrices go to rational_minimal_polynomial (the characteristic
// polynomial where a word prime proves them nonderogatory, else FLINT's).
// Other matrices (whose characteristic polynomial must still have rational
// coefficients) are searched among the products ∏ f_i^(a_i) of the
// characteristic factors: the minimal polynomial is the unique product of
// least degree that annihilates, and each a_i is found on its own by lowering
// it from the multiplicity while the product still annihilates, so the search
// costs Σ e_i evaluations, not ∏ (e_i + 1).
#include "core/matrix/minimal_polynomial.hpp"

#include <string>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/errors/area_error.hpp"
#include "core/flint/rat_mat.hpp"
#include "core/matrix/charpoly_eigen.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/unipoly_factor.hpp"

namespace quorvane {

namespace {

// p(A) with p's integer coefficients, lowest first; powers of A simplified
// as they are formed.
Matrix evaluate_at(const std::vector<BigInt>& p, const Matrix& a, ExprPool& pool, Budget* budget) {
  const size_t n = a.rows;
  Matrix acc = Matrix::zeros(n, n, pool);
  Matrix power = Matrix::identity(n, pool);
  for (size_t i = 0; i < p.size(); ++i) {
    if (!p[i].is_zero()) acc = Matrix::add(acc, Matrix::scale(power, rational_node(BigRat(p[i]), pool), pool), pool);
    if (i + 1 < p.size()) power = Matrix::simplify(Matrix::matmul(power, a, pool), pool, budget);
  }
  return acc;
}

bool annihilates(const UniPoly& p, const Matrix& a, ExprPool& pool, Budget* budget) {
  const Matrix value = evaluate_at(p.integer_coefficients(), a, pool, budget);
  for (ExprId e : value.entries) {
    if (!entry_is_zero(e, pool, budget)) return false;
  }
  return true;
}

UniPoly product_of(const std::vector<std::pair<UniPoly, uint32_t>>& factors, const std::vector<uint32_t>& exponents,
                   ExprId var) {
  UniPoly out = UniPoly::constant(var, 1);
  for (size_t i = 0; i < factors.size(); ++i) {
    for (uint32_t k = 0; k < exponents[i]; ++k) out = UniPoly::mul(out, factors[i].first);
  }
  return out;
}

}  // namespace

std::vector<BigInt> minimal_polynomial_by_search(const Matrix& a, ExprPool& pool, Budget* budget, ExprId& lambda) {
  CharacteristicFactors characteristic;
  try {
    characteristic = characteristic_factors(a, pool, budget);
  } catch (const EigenError& e) {
    throw linear_algebra_error_from_eigen(e);
  }
  lambda = characteristic.lambda;
  const UniPolyFactorization& f = characteristic.factors;
  if (f.factors.empty()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed);
  const ExprId var = f.factors[0].first.var();
  std::vector<uint32_t> exponents;
  for (const auto& [factor, k] : f.factors) exponents.push_back(k);
  if (!annihilates(product_of(f.factors, exponents, var), a, pool, budget)) {
    throw make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed);
  }
  for (size_t i = 0; i < exponents.size(); ++i) {
    while (exponents[i] > 0) {
      --exponents[i];
      if (!annihilates(product_of(f.factors, exponents, var), a, pool, budget)) {
        ++exponents[i];
        break;
      }
    }
  }
  return product_of(f.factors, exponents, var).integer_coefficients();
}

ExprId lambda_polynomial_expr(const std::vector<BigInt>& coeffs, ExprId lambda, ExprPool& pool, Budget* budget) {
  std::vector<ExprId> terms;
  for (size_t j = 0; j < coeffs.size(); ++j) {
    if (coeffs[j].is_zero()) continue;
    const ExprId c = rational_node(BigRat(coeffs[j]), pool);
    if (j == 0) {
      terms.push_back(c);
      continue;
    }
    const ExprId power = j == 1 ? lambda : pool.pow(lambda, pool.integer(BigInt::from_u64(j)));
    terms.push_back(simplified(pool.mul({c, power}), pool, budget));
  }
  if (terms.empty()) return pool.integer_i64(0);
  return simplified(pool.add(std::move(terms)), pool, budget);
}

LambdaPolynomial Matrix::minimal_polynomial(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
  refuse_undefined_entries(a, pool, budget);
  ExprId lambda{};
  std::vector<BigInt> coeffs;
  RationalGrid grid;
  if (std::optional<std::vector<RationalRef>> refs = rational_refs(a, pool, grid)) {
    lambda = fresh_eigen_lambda(pool);
    // The 0×0 matrix has no characteristic factor to build one from.
    if (a.rows == 0) throw make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed);
    // Monic over Q: the lcm of its denominators times it is primitive.
    coeffs = integer_multiple(rational_minimal_polynomial(a.rows, *refs, budget), budget);
  } else {
    coeffs = minimal_polynomial_by_search(a, pool, budget, lambda);
  }
  return {lambda_polynomial_expr(coeffs, lambda, pool, budget), lambda};
}

}  // namespace quorvane
