// The structural arithmetic rules of the default list, the distribution rule
// expand_mul, and the two exponential rules the limit code appends.
//
// Each rule is stateless; `apply` fires with one step named after the rule or
// returns nothing. pow_zero records NonZero of the base. expand_mul puts each
// term of the sum in the sum's place, so non-commuting factors keep their
// order; collect_exp fires only on products of commuting factors. mul_zero
// and expand_mul leave alone a product holding a Float infinity or NaN
// (holds_non_finite_float, core/kernel/queries.hpp): 0·inf is NaN, and
// distribution does not hold for infinities.
#pragma once

#include <cstdint>

#include "core/simplify/rule.hpp"

namespace quorvane {

#define QUORVANE_DECLARE_RULE(Class, rule_name)                                   \
  class Class final : public SimplifyRule {                                       \
   public:                                                                        \
    const char* name() const noexcept override { return rule_name; }              \
    std::optional<RuleFiring> apply(ExprId expr, ExprPool& pool) const override;  \
  };

QUORVANE_DECLARE_RULE(FlattenMulRule, "flatten_mul")
QUORVANE_DECLARE_RULE(FlattenAddRule, "flatten_add")
QUORVANE_DECLARE_RULE(MulZeroRule, "mul_zero")
QUORVANE_DECLARE_RULE(AddZeroRule, "add_zero")
QUORVANE_DECLARE_RULE(MulOneRule, "mul_one")
QUORVANE_DECLARE_RULE(PowZeroRule, "pow_zero")
QUORVANE_DECLARE_RULE(PowOneRule, "pow_one")
QUORVANE_DECLARE_RULE(SqrtIntegerRule, "sqrt_integer")
QUORVANE_DECLARE_RULE(CanonicalOrderRule, "canonical_order")
QUORVANE_DECLARE_RULE(ExpandMulRule, "expand_mul")
QUORVANE_DECLARE_RULE(ExpPowRule, "exp_pow")
QUORVANE_DECLARE_RULE(CollectExpRule, "collect_exp")

// floor(sqrt(n)) by Newton's iteration in 64-bit arithmetic.
uint64_t integer_sqrt(uint64_t n);

}  // namespace quorvane
