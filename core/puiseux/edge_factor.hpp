// Splitting of an edge polynomial into its monic irreducible factors over Q.
//
// Contract: inputs are dense rational polynomials, constant term first, which
// may carry zeros at the top; they are read, never changed. The factors are
// those of the factorisation over Q (core/algebra/factor_q.hpp), read whole
// whatever their size. The zero polynomial has no factors; nothing fails but
// the budget, when one is given (polled around the FLINT call).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// One distinct irreducible factor over Q of positive degree.
struct EdgeFactor {
  QPoly coefficients;  // monic, constant term first, no zero at the top
  uint64_t degree = 0;  // coefficients.size() − 1, at least 1
};

// The distinct irreducible factors of positive degree of p / y^k (k the
// multiplicity of 0 as a root), each once, monic, in the order FLINT's
// factoriser gives them; contents and multiplicities are not reported.
std::vector<EdgeFactor> factor_edge_polynomial(std::span<const BigRat> coeffs, Budget* budget = nullptr);

}  // namespace quorvane
