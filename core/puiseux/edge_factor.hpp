// Splitting of a rational polynomial into its monic irreducible factors over
// Q, and the integer polynomial that this factoriser and the rational-root
// search both start from.
//
// Contract: inputs are dense rational polynomials, constant term first, which
// may carry zeros at the top; they are read, never changed. Factor
// coefficients are read from FLINT as arbitrary-precision integers, whatever
// their size. The zero polynomial has no factors; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// One distinct irreducible factor over Q of positive degree.
struct EdgeFactor {
  QPoly coefficients;  // monic, constant term first, no zero at the top
  uint64_t degree = 0;  // coefficients.size() − 1, at least 1
};

// p = y^low_degree · (Σ coefficients[i]·y^i) / L, where L is the least common
// multiple of the denominators of the coefficients from low_degree up: the
// integer coefficients t_0 … t_d have t_0 and t_d nonzero.
struct ClearedPolynomial {
  uint64_t low_degree = 0;
  std::vector<BigInt> coefficients;
};

// Absent for the zero polynomial.
std::optional<ClearedPolynomial> clear_denominators(std::span<const BigRat> coeffs);

// The distinct irreducible factors of positive degree of p / y^k (k the
// multiplicity of 0 as a root), each once, monic, in the order FLINT's
// factoriser gives them; contents and multiplicities are not reported.
std::vector<EdgeFactor> factor_edge_polynomial(std::span<const BigRat> coeffs);

}  // namespace quorvane
