/*
 * Folds a product's exact numbers into one coefficient in a single pass; floats stay in rest.
 * has_numeric_factor lets callers avoid the split's copying.
 */
#include "core/render/numeric_factors.hpp"

namespace quorvane {

// For example, -2, x, 3/4 gives numerator -6, denominator 4 and rest x.
NumericSplit split_numeric_factors(const ExprPool& pool, std::span<const ExprId> factors) {
  NumericSplit split;
  for (ExprId f : factors) {
    const ExprNode& n = pool.node(f);
    if (const auto* i = n.get_if<IntegerNode>()) {
      split.numerator *= i->value;
    } else if (const auto* r = n.get_if<RationalNode>()) {
      split.numerator *= r->value.numerator();
      split.denominator *= r->value.denominator();
    } else {
      split.rest.push_back(f);
    }
  }
  return split;
}

bool has_numeric_factor(const ExprPool& pool, std::span<const ExprId> factors) {
  for (ExprId f : factors) {
    const NodeKind k = pool.kind(f);
    if (k == NodeKind::Integer || k == NodeKind::Rational) return true;
  }
  return false;
}

}  // namespace quorvane
