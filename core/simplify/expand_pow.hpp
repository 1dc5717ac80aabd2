// expand_pow: a power of a sum with a positive integer exponent, multiplied
// out in one firing (simplify_expanded's companion of expand_mul).
//
// The sum's terms are read as exact coefficients times products of bases to
// integer exponents; the power is taken by the multinomial theorem, one term
// per composition of the exponent, so the cost follows the size of the
// result, never the exponent as a repeat count. The result is a sum of monomials c*b1^e1*...*bk^ek that
// the default rules leave unchanged, its terms in graded order.
//
// Caps: a power whose expansion could hold more than kMaxExpandedTerms terms
// (by the multinomial count), or whose coefficients could need more than
// kMaxExpandedBits bits together, is left as it is, and so is one whose
// exponents would pass 2^62. Sums with Float or non-commutative terms are not expanded.
#pragma once

#include <cstddef>

#include "core/simplify/arithmetic_rules.hpp"

namespace quorvane {

inline constexpr size_t kMaxExpandedTerms = size_t(1) << 20;
inline constexpr size_t kMaxExpandedBits = size_t(1) << 30;

QUORVANE_DECLARE_RULE_ON(ExpandPowRule, "expand_pow", kPowKind)

}  // namespace quorvane
