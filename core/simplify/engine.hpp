// The rule engine: rewrites an expression with an ordered rule list, children
// first, to a fixpoint, recording every firing as a derivation step.
//
// Contract:
// - A pass rebuilds every node from its simplified children, then tries the
//   rules on it in list order, restarting after each firing until none fires;
//   passes repeat until the root id stops changing or `max_iterations` passes
//   have run. Each distinct id is visited once per pass (memo by id), so a
//   shared DAG costs its distinct nodes, not its tree size. The pass is the
//   kernel's walk (core/kernel/walk.hpp): nesting depth is bounded by
//   memory, not the C++ stack.
// - A Budget, when given, is charged one unit per node a pass finishes and
//   per rule firing; its poll can stop the call (Interrupted) and its limit
//   end it (LimitExceeded). Nodes interned before the stop stay in the pool.
// - Steps are ordered per visit: the children's steps, then the node's own.
// - Errors: an unknown id is a ContractViolation; a rule list that keeps
//   firing past `config.firing_limits` ends with LimitExceeded.
// - A rule list that flattens sums and products flattens chains of them in
//   one walk first (flatten_chains.hpp); in an expression where some path
//   down takes 64 links to a shared operand of the same kind, those operands
//   stay whole (shared_chains.hpp), so the answer is as large as the DAG.
// - Non-empty assumptions end simplify_with with the colored pass
//   (colored_egraph.hpp) on the result; its steps come after the rule steps.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/id_map.hpp"
#include "core/simplify/rule.hpp"

namespace quorvane {

using SimplifyMemo = IdMap<ExprId>;

// Counts firings against the limits of one call (no limits: counts only), and
// charges each to the call's budget when there is one.
class FiringCounter {
 public:
  explicit FiringCounter(std::optional<FiringLimits> limits, Budget* budget = nullptr)
      : limits_(limits), budget_(budget) {}
  // Records one firing at the node being rewritten (`at_node` so far there).
  void record(uint64_t at_node);
  Budget* budget() const noexcept { return budget_; }

 private:
  std::optional<FiringLimits> limits_;
  Budget* budget_;
  uint64_t total_ = 0;
};

// The twelve default rules in their fixed order, plus expand_mul and
// expand_pow when `config.expand` is set.
RuleList rules_for_config(const SimplifyConfig& config);
RuleList default_rules();

DerivedResult simplify_with(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyConfig config,
                            Budget* budget = nullptr);
DerivedResult simplify(ExprId expr, ExprPool& pool, Budget* budget = nullptr);
// A polynomial expression (expand_polynomial.hpp) is expanded through FLINT
// with one "expand_mul" step; one whose expansion passes the conversion's
// size cap is simplified by the default rules alone; any other takes the
// rule path with expansion.
DerivedResult simplify_expanded(ExprId expr, ExprPool& pool, Budget* budget = nullptr);
// Joint simplification: one memo per pass shared by all expressions; an
// expression that stops changing is not visited again.
std::vector<DerivedResult> simplify_system(const std::vector<ExprId>& exprs, ExprPool& pool,
                                           Budget* budget = nullptr);

// One visit of `expr` within a pass: the rebuilt, rewritten id; the steps are
// appended to `steps`.
ExprId simplify_node(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                     std::vector<DerivationStep>& steps, FiringCounter& counter);
// Rebuilds the node of `expr` from its children, each simplified with
// simplify_node; the rules are not tried on the rebuilt node itself.
ExprId simplify_children(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                         std::vector<DerivationStep>& steps, FiringCounter& counter);
// The rule loop at one node: tries the rules in order until none fires.
ExprId rewrite_at_node(ExprId expr, ExprPool& pool, const RuleList& rules, std::vector<DerivationStep>& steps,
                       FiringCounter& counter);

}  // namespace quorvane
