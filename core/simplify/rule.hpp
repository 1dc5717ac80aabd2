// Rewrite rules: the interface every rule of the rule engine implements.
//
// Contract:
// - A rule is an immutable object; `apply` reads the pool, may intern new
//   nodes, and either does not fire (absent result) or returns an id different
//   from its input together with the steps it recorded (one per firing for every
//   rule of this library: its own name, before, after, side conditions).
// - A rule list is an ordered array of owned rules, tried in list order.
// - Rules hold no pool: the ids a pattern rule carries belong to the pool it
//   is applied with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/kernel/derivation.hpp"

namespace quorvane {

struct RuleFiring {
  ExprId result;
  std::vector<DerivationStep> steps;
};

class SimplifyRule {
 public:
  virtual ~SimplifyRule() = default;
  // The fixed lower-case identifier the rule writes into its steps.
  virtual const char* name() const noexcept = 0;
  virtual std::optional<RuleFiring> apply(ExprId expr, ExprPool& pool) const = 0;
  // The node kinds `apply` can fire on, one bit per kind (node_kind_bit): the
  // engines skip the rule at a node of another kind without calling it.
  virtual uint32_t node_kinds() const noexcept { return kAnyNodeKind; }

  static constexpr uint32_t kAnyNodeKind = ~uint32_t{0};
};

constexpr uint32_t node_kind_bit(NodeKind k) noexcept { return uint32_t{1} << static_cast<unsigned>(k); }

using RuleList = std::vector<std::unique_ptr<SimplifyRule>>;

// Bounds on rule firings. The built-in lists converge on their own and run
// without bounds; caller-supplied lists (user pattern rules) may rewrite a node
// forever (x -> x*1, or A -> B with B -> A), so their entry points set these.
// Reaching either bound ends the call with LimitExceeded.
struct FiringLimits {
  uint64_t per_node;  // firings of the rule loop at one node visit
  uint64_t per_call;  // firings over the whole call
};

// The bounds the user-rule entry points apply.
inline constexpr FiringLimits kUserRuleFiringLimits{1000, 1000000};

struct SimplifyConfig {
  std::vector<SideCondition> assumptions;  // conditions the caller guarantees
  uint64_t max_iterations = 100;           // passes at most
  bool expand = false;                     // append expand_mul to the default rules
  std::optional<FiringLimits> firing_limits;
};

// A firing that records no side condition: one step with that rule name.
std::vector<DerivationStep> single_step(const char* rule, ExprId before, ExprId after);

// A firing of `rule` from `before` to `after` with the given side conditions.
RuleFiring make_firing(const char* rule, ExprId before, ExprId after, std::vector<SideCondition> conditions = {});

// `rule` applied to `expr`, counted as not firing when one of its side
// conditions is decidably false (positive(-3), nonzero(0)): an identity that
// holds only under a condition known to fail must not be used. The engines
// apply every rule through it.
std::optional<RuleFiring> apply_rule(const SimplifyRule& rule, ExprId expr, ExprPool& pool);

}  // namespace quorvane
