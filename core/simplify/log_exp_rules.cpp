// Logarithm and exponential identities. The product and power rules hold only
// for positive arguments, which their steps record. log(exp(u)) = u holds
// only where −π < Im u ≤ π, and log(b^e) = e·log(b) for b > 0 only where
// e·log(b) is real: these fire only where the symbols' domains prove u (the
// exponent e) real, never on a guess (at u = 3πi, log(exp(u)) is πi).
#include "core/kernel/queries.hpp"
#include "core/kernel/sign.hpp"
#include "core/simplify/rulesets.hpp"

namespace quorvane {

std::optional<RuleFiring> LogOfExpRule::apply(ExprId expr, ExprPool& pool) const {
  auto a = unary_call_arg(pool, expr, FunctionHead::Log);
  if (!a) return std::nullopt;
  auto x = unary_call_arg(pool, *a, FunctionHead::Exp);
  if (!x || !proven_real(pool, *x)) return std::nullopt;
  return make_firing(name(), expr, *x);
}

std::optional<RuleFiring> ExpOfLogRule::apply(ExprId expr, ExprPool& pool) const {
  auto a = unary_call_arg(pool, expr, FunctionHead::Exp);
  if (!a) return std::nullopt;
  auto x = unary_call_arg(pool, *a, FunctionHead::Log);
  if (!x) return std::nullopt;
  return make_firing(name(), expr, *x);
}

std::optional<RuleFiring> LogOfProductRule::apply(ExprId expr, ExprPool& pool) const {
  auto a = unary_call_arg(pool, expr, FunctionHead::Log);
  if (!a) return std::nullopt;
  const ExprNode& n = pool.node(*a);
  if (n.kind() != NodeKind::Mul || n.as<MulNode>().factors.size() < 2) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  std::vector<ExprId> logs;
  std::vector<SideCondition> conditions;
  for (ExprId f : factors) {
    logs.push_back(pool.func(FunctionHead::Log, {f}));
    conditions.push_back(SideCondition::positive(f));
  }
  return make_firing(name(), expr, pool.add(std::move(logs)), std::move(conditions));
}

std::optional<RuleFiring> LogOfPowRule::apply(ExprId expr, ExprPool& pool) const {
  auto a = unary_call_arg(pool, expr, FunctionHead::Log);
  if (!a) return std::nullopt;
  const ExprNode& n = pool.node(*a);
  if (n.kind() != NodeKind::Pow) return std::nullopt;
  const auto& p = n.as<PowNode>();
  if (!proven_real(pool, p.exponent)) return std::nullopt;
  ExprId out = pool.mul({p.exponent, pool.func(FunctionHead::Log, {p.base})});
  return make_firing(name(), expr, out, {SideCondition::positive(p.base)});
}

RuleList log_exp_rules() {
  RuleList rules;
  rules.push_back(std::make_unique<LogOfExpRule>());
  rules.push_back(std::make_unique<ExpOfLogRule>());
  rules.push_back(std::make_unique<LogOfProductRule>());
  rules.push_back(std::make_unique<LogOfPowRule>());
  return rules;
}

RuleList log_exp_rules_without_product() {
  RuleList rules;
  rules.push_back(std::make_unique<LogOfExpRule>());
  rules.push_back(std::make_unique<ExpOfLogRule>());
  rules.push_back(std::make_unique<LogOfPowRule>());
  return rules;
}

}  // namespace quorvane
