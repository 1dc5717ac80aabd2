// The default rules that compute with exact numbers: const_fold (sums,
// products and integer powers of exact numbers), collect_add_terms (integer
// coefficients of like terms) and collect_mul_factors (integer exponents of
// like bases). Floats are never folded or collected.
//
// Size cap: an integer power b^e is folded only when |b|'s bit length times e
// is at most kMaxFoldedPowerBits; a larger power stays as it is. Powers are
// raised by binary powering; the bases 1 and -1 fold for any exponent size,
// every other base only for exponents up to 2^32 - 1.
// Side conditions: collect_mul_factors records NonZero of every base whose
// exponents cancel (x * x^-1 -> 1 relies on x != 0).
#pragma once

#include <cstddef>
#include <utility>

#include "core/base/bignum.hpp"
#include "core/simplify/arithmetic_rules.hpp"

namespace quorvane {

inline constexpr size_t kMaxFoldedPowerBits = size_t(1) << 20;

QUORVANE_DECLARE_RULE_ON(ConstFoldRule, "const_fold",
                         kAddKind | kMulKind | kPowKind | node_kind_bit(NodeKind::Rational))
QUORVANE_DECLARE_RULE_ON(CollectAddTermsRule, "collect_add_terms", kAddKind)
QUORVANE_DECLARE_RULE_ON(CollectMulFactorsRule, "collect_mul_factors", kMulKind)

// (integer coefficient, rest): 3*x*y -> (3, x*y), 5 -> (5, 1), x -> (1, x).
std::pair<BigInt, ExprId> split_integer_coefficient(ExprId id, ExprPool& pool);

// base^exponent with an Integer exponent node, or the base when the exponent is 1.
ExprId make_pow(const BigInt& exponent, ExprId base, ExprPool& pool);

}  // namespace quorvane
