// The characteristic polynomial det(λ·I − M) of a square matrix in a fresh
// symbol λ, and its exact eigenvalues with their algebraic multiplicities.
//
// Contract:
// - Every charpoly call on a square matrix takes a fresh symbol of the pool
//   (ExprPool::fresh_symbol) named "__eigen_lambda_{N}" (commutative, domain
//   Complex), N the pool's next number for that prefix, so no two calls share
//   a symbol and none collides with a name already in the pool; a non-square
//   matrix takes none. Nothing else outlives a call.
// - The polynomial is the simplified determinant of λ·I − M.
// - Eigenvalues come from the factorisation of that polynomial over Z
//   (rational coefficients scaled to integers): a Rational node −c0/c1 for a
//   linear factor, the two closed forms with a square root for a quadratic
//   one. A polynomial that converts only once expanded (irrational entries
//   that cancel) is expanded first. A factor of degree 3 or more is EigenError::IrreducibleFactor; a
//   polynomial that is not one in λ with rational coefficients is
//   EigenError::CharPoly. The list is ordered by the plain text of the
//   eigenvalues, byte by byte, a proper prefix first.
#pragma once

#include <utility>
#include <vector>

#include "core/matrix/matrix.hpp"
#include "core/poly/unipoly_factor.hpp"

namespace quorvane {

LambdaPolynomial charpoly(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

// The factorisation over Z of the characteristic polynomial (rational
// coefficients scaled to integers) in its fresh λ; EigenError NotSquare,
// CharPoly or Factorization. A rational matrix's polynomial is FLINT's, the
// same polynomial without the determinant of expressions.
struct CharacteristicFactors {
  ExprId lambda;
  UniPolyFactorization factors;
};
CharacteristicFactors characteristic_factors(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

// A fresh "__eigen_lambda_{N}" symbol of the pool.
ExprId fresh_eigen_lambda(ExprPool& pool);

// (a, b) ordered by their plain texts, byte by byte; equal texts keep (a, b).
std::pair<ExprId, ExprId> order_by_text(ExprId a, ExprId b, const ExprPool& pool);

}  // namespace quorvane
