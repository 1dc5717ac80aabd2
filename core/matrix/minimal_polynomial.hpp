// The minimal polynomial of a square matrix whose characteristic polynomial
// has rational coefficients, as a primitive integer polynomial (positive
// leading coefficient) in a fresh λ of the characteristic polynomial's
// counter; monic for an integer matrix, 2·λ − 1 for [[1/2]].
//
// Contract: Matrix::minimal_polynomial reports LinearAlgebraError: NotSquare,
// CharPoly (a characteristic polynomial that is not one in λ over Q),
// Factorization, and NullspaceFailed when no product of the characteristic
// factors is seen to annihilate the matrix (the 0×0 matrix included).
// Factors of any degree are accepted.
#pragma once

#include <vector>

#include "core/base/bignum.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// The integer coefficients (lowest first) of the minimal polynomial found
// among the products of the characteristic factors, zeros judged as the
// eigen code judges them; `lambda` receives the characteristic polynomial's
// symbol. Serves the matrices that are not rational, and checks the rational
// path in tests.
std::vector<BigInt> minimal_polynomial_by_search(const Matrix& a, ExprPool& pool, Budget* budget, ExprId& lambda);

// Σ c_j·λ^j as a simplified expression, terms of zero coefficients left out.
ExprId lambda_polynomial_expr(const std::vector<BigInt>& coeffs, ExprId lambda, ExprPool& pool,
                              Budget* budget = nullptr);

}  // namespace quorvane
