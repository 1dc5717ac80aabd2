// The structural arithmetic rules of the default list, the distribution rule
// expand_mul, and the two exponential rules the limit code appends.
//
// Each rule is stateless; `apply` fires with one step named after the rule or
// returns nothing. flatten_mul and flatten_add splice no operand that the
// simplification running on the thread keeps whole (shared along a deep
// chain, shared_chains.hpp). pow_zero records NonZero of the base. expand_mul puts each
// term of the sum in the sum's place, so non-commuting factors keep their
// order; collect_exp fires only on products of commuting factors. mul_zero
// and expand_mul leave alone a product holding a Float infinity or NaN
// (holds_non_finite_float, core/kernel/queries.hpp): 0·inf is NaN, and
// distribution does not hold for infinities.
#pragma once

#include <cstdint>

#include "core/simplify/rule.hpp"

namespace quorvane {

#define QUORVANE_DECLARE_RULE(Class, rule_name) QUORVANE_DECLARE_RULE_ON(Class, rule_name, SimplifyRule::kAnyNodeKind)

// A rule that fires only on nodes of the kinds in `kinds` (node_kind_bit).
#define QUORVANE_DECLARE_RULE_ON(Class, rule_name, kinds)                          \
  class Class final : public SimplifyRule {                                       \
   public:                                                                        \
    const char* name() const noexcept override { return rule_name; }              \
    std::optional<RuleFiring> apply(ExprId expr, ExprPool& pool) const override;  \
    uint32_t node_kinds() const noexcept override { return kinds; }               \
  };

inline constexpr uint32_t kAddKind = node_kind_bit(NodeKind::Add);
inline constexpr uint32_t kMulKind = node_kind_bit(NodeKind::Mul);
inline constexpr uint32_t kPowKind = node_kind_bit(NodeKind::Pow);
inline constexpr uint32_t kFuncKind = node_kind_bit(NodeKind::Func);

QUORVANE_DECLARE_RULE_ON(FlattenMulRule, "flatten_mul", kMulKind)
QUORVANE_DECLARE_RULE_ON(FlattenAddRule, "flatten_add", kAddKind)
QUORVANE_DECLARE_RULE_ON(MulZeroRule, "mul_zero", kMulKind)
QUORVANE_DECLARE_RULE_ON(AddZeroRule, "add_zero", kAddKind)
QUORVANE_DECLARE_RULE_ON(MulOneRule, "mul_one", kMulKind)
QUORVANE_DECLARE_RULE_ON(PowZeroRule, "pow_zero", kPowKind)
QUORVANE_DECLARE_RULE_ON(PowOneRule, "pow_one", kPowKind)
QUORVANE_DECLARE_RULE_ON(SqrtIntegerRule, "sqrt_integer", kFuncKind)
QUORVANE_DECLARE_RULE_ON(CanonicalOrderRule, "canonical_order", kAddKind | kMulKind)
QUORVANE_DECLARE_RULE_ON(ExpandMulRule, "expand_mul", kMulKind)
QUORVANE_DECLARE_RULE_ON(ExpPowRule, "exp_pow", kPowKind)
QUORVANE_DECLARE_RULE_ON(CollectExpRule, "collect_exp", kMulKind)

// floor(sqrt(n)) by Newton's iteration in 64-bit arithmetic.
uint64_t integer_sqrt(uint64_t n);

}  // namespace quorvane
