// User rewrite rules: a (pattern, replacement) pair behind the rule interface.
//
// The pattern is matched structurally (operands in stored order, wildcards by
// the lower-case convention); the replacement is instantiated with the
// bindings. A rule fires only when the result differs from its input; it
// records one step "pattern_rule" without side conditions. The ids belong to
// the pool the rule is applied with.
#pragma once

#include "core/simplify/rule.hpp"

namespace quorvane {

class PatternRule final : public SimplifyRule {
 public:
  PatternRule(ExprId lhs, ExprId rhs) : lhs_(lhs), rhs_(rhs) {}
  const char* name() const noexcept override { return "pattern_rule"; }
  std::optional<RuleFiring> apply(ExprId expr, ExprPool& pool) const override;
  ExprId lhs() const noexcept { return lhs_; }
  ExprId rhs() const noexcept { return rhs_; }

 private:
  ExprId lhs_;
  ExprId rhs_;
};

}  // namespace quorvane
