/*
 * Matches the left side against a node and builds the right side from the bindings.
 */
#include "core/simplify/pattern_rule.hpp"

#include "core/pattern/matcher.hpp"

namespace quorvane {

std::optional<RuleFiring> PatternRule::apply(ExprId expr, ExprPool& pool) const {
  auto bindings = pattern_match(lhs_, expr, Bindings{}, pool);
  if (!bindings) return std::nullopt;
  ExprId out = instantiate(rhs_, *bindings, pool);
  // Without this a rule like x -> x would fire forever.
  if (out == expr) return std::nullopt;
  return make_firing(name(), expr, out);
}

}  // namespace quorvane
