#include "core/simplify/engine.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <optional>
#include <string>

#include "core/kernel/children.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/simplify/colored_egraph.hpp"
#include "core/simplify/arithmetic_rules.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/simplify/expand_polynomial.hpp"
#include "core/simplify/expand_pow.hpp"
#include "core/simplify/flatten_chains.hpp"
#include "core/simplify/shared_chains.hpp"

namespace quorvane {

std::vector<DerivationStep> single_step(const char* rule, ExprId before, ExprId after) {
  std::vector<DerivationStep> out;
  out.push_back(DerivationStep{{}, rule, before, after});
  return out;
}

RuleFiring make_firing(const char* rule, ExprId before, ExprId after, std::vector<SideCondition> conditions) {
  RuleFiring f{after, {}};
  f.steps.push_back(DerivationStep{std::move(conditions), rule, before, after});
  return f;
}

namespace {

constexpr uint32_t kConditionPrec = 128;

// A condition on a number decided exactly, as relations between numbers are.
// A condition on a constant written otherwise ((-2)^3 > 0, -2 + 1 > 0,
// sin(5) > 0) is as false: it is settled when a ball enclosure of the
// constant lies wholly where the condition fails. A condition with symbols
// is false when their domains exclude it (possible_signs).
bool decidably_false(ExprPool& pool, const SideCondition& c) {
  if (c.kind == SideConditionKind::InDomain) return false;
  const ExprId zero = pool.integer_i64(0);
  const ExprId args[] = {c.expr, zero};
  const PredicateKind kind = c.kind == SideConditionKind::Positive ? PredicateKind::Gt : PredicateKind::Ne;
  if (eval_predicate(pool, kind, args) == Truth::False) return true;
  // The symbols' domains decide it too: -w > 0 fails for a positive w.
  const uint8_t signs = possible_signs(pool, c.expr);
  if ((signs & kSignUnknown) == 0) {
    if (c.kind == SideConditionKind::Positive && (signs & kSignPositive) == 0) return true;
    if (c.kind == SideConditionKind::NonZero && signs == kSignZero) return true;
  }
  const NodeKind k = pool.node(c.expr).kind();
  if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow && k != NodeKind::Func) return false;
  const std::optional<ArbBall> v = BallEvaluator(kConditionPrec).eval(c.expr, pool);
  if (!v || v->has_nan()) return false;
  // hi is rounded upward: hi ≤ 0 holds every value ≤ 0.
  if (c.kind == SideConditionKind::Positive) return v->hi_f64() <= 0.0;
  return v->is_exact() && v->mid_f64() == 0.0;
}

}  // namespace

std::optional<RuleFiring> apply_rule(const SimplifyRule& rule, ExprId expr, ExprPool& pool) {
  std::optional<RuleFiring> f = rule.apply(expr, pool);
  if (!f) return f;
  for (const DerivationStep& step : f->steps) {
    for (const SideCondition& c : step.side_conditions) {
      if (decidably_false(pool, c)) return std::nullopt;
    }
  }
  return f;
}

void FiringCounter::record(uint64_t at_node) {
  ++total_;
  charge(budget_);
  if (!limits_) return;
  if (at_node > limits_->per_node) {
    throw LimitExceeded("rule firing limit reached: more than " + std::to_string(limits_->per_node) +
                        " rewrites at one node; the rules may undo each other or grow the expression forever");
  }
  if (total_ > limits_->per_call) {
    throw LimitExceeded("rule firing limit reached: more than " + std::to_string(limits_->per_call) +
                        " rewrites in one simplification");
  }
}

RuleList rules_for_config(const SimplifyConfig& config) {
  RuleList rules;
  rules.reserve(14);
  rules.push_back(std::make_unique<FlattenMulRule>());
  rules.push_back(std::make_unique<FlattenAddRule>());
  rules.push_back(std::make_unique<MulZeroRule>());
  rules.push_back(std::make_unique<AddZeroRule>());
  rules.push_back(std::make_unique<MulOneRule>());
  rules.push_back(std::make_unique<PowZeroRule>());
  rules.push_back(std::make_unique<PowOneRule>());
  rules.push_back(std::make_unique<ConstFoldRule>());
  rules.push_back(std::make_unique<SqrtIntegerRule>());
  rules.push_back(std::make_unique<CollectAddTermsRule>());
  rules.push_back(std::make_unique<CollectMulFactorsRule>());
  rules.push_back(std::make_unique<CanonicalOrderRule>());
  if (config.expand) {
    rules.push_back(std::make_unique<ExpandMulRule>());
    rules.push_back(std::make_unique<ExpandPowRule>());
  }
  return rules;
}

RuleList default_rules() { return rules_for_config(SimplifyConfig{}); }

namespace {

// The rules of a list that can fire at each node kind (node_kinds), in list
// order: the rule loop at a node walks its kind's list, so a rule that
// cannot fire there costs nothing, and the order among those that can is
// the list's.
class RulesByKind {
 public:
  explicit RulesByKind(const RuleList& rules) {
    for (int k = 0; k < kNodeKindCount; ++k) {
      first_[k] = static_cast<uint32_t>(rules_.size());
      for (const auto& r : rules) {
        if ((r->node_kinds() & node_kind_bit(static_cast<NodeKind>(k))) != 0) rules_.push_back(r.get());
      }
    }
    first_[kNodeKindCount] = static_cast<uint32_t>(rules_.size());
  }
  std::span<const SimplifyRule* const> at(NodeKind k) const {
    const size_t i = static_cast<size_t>(k);
    return {rules_.data() + first_[i], rules_.data() + first_[i + 1]};
  }

 private:
  std::vector<const SimplifyRule*> rules_;  // kind 0's rules, then kind 1's, ...
  std::array<uint32_t, kNodeKindCount + 1> first_;
};

// The default rule list and its index, built once: rules are immutable, so
// every call and thread can share them.
struct DefaultRules {
  RuleList rules = default_rules();
  RulesByKind by_kind{rules};
};

const DefaultRules& shared_default_rules() {
  static const DefaultRules shared;
  return shared;
}

ExprId rewrite_indexed(ExprId expr, ExprPool& pool, const RulesByKind& rules, std::vector<DerivationStep>& steps,
                       FiringCounter& counter) {
  ExprId c = expr;
  uint64_t fired_here = 0;
  std::span<const SimplifyRule* const> list = rules.at(pool.kind(c));
  size_t i = 0;
  while (i < list.size()) {
    std::optional<RuleFiring> f = apply_rule(*list[i], c, pool);
    if (!f) {
      ++i;
      continue;
    }
    counter.record(++fired_here);
    for (auto& s : f->steps) steps.push_back(std::move(s));
    c = f->result;
    list = rules.at(pool.kind(c));
    i = 0;
  }
  return c;
}

}  // namespace

ExprId rewrite_at_node(ExprId expr, ExprPool& pool, const RuleList& rules, std::vector<DerivationStep>& steps,
                       FiringCounter& counter) {
  return rewrite_indexed(expr, pool, RulesByKind(rules), steps, counter);
}

namespace {

// The children a pass simplifies: Piecewise values and default (not its
// conditions), a quantifier's body (not its variable), every other child of
// every other kind; nothing of a RootSum.
bool simplifies_child(NodeKind kind, ChildRole role) {
  if (kind == NodeKind::RootSum || role == ChildRole::Binder) return false;
  return !(kind == NodeKind::Piecewise && role == ChildRole::Condition);
}

bool every_child_simplified(NodeKind kind) {
  switch (kind) {
    case NodeKind::Piecewise:
    case NodeKind::Forall:
    case NodeKind::Exists:
    case NodeKind::RootSum:
      return false;
    default:
      return true;
  }
}

// One pass over the DAG below a node: every node is rebuilt from its
// simplified children, then rewritten by the rule loop, once per pass (the
// pass memo).
struct PassFrame : RebuildFrame {
  bool every_child;  // every child is simplified: no role to look at
};

// Ids a pass is known to leave as they are: a pass maps each id to one
// result whatever the pass, so such an id needs no visit in a later pass of
// the same call.
using StableSet = IdMap<bool>;

class PassVisitor : public RebuildVisitor<PassVisitor, PassFrame> {
 public:
  PassVisitor(ExprPool& pool, const RulesByKind& rules, std::vector<DerivationStep>& steps, FiringCounter& counter,
              StableSet* stable)
      : pool_(pool), rules_(rules), steps_(steps), counter_(counter), stable_(stable) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    if (stable_ != nullptr && stable_->contains(key.id)) return WalkStep<ExprId>::finish(key.id);
    f.start(pool_, key.id);
    f.every_child = every_child_simplified(f.node->kind());
    return advance(f);
  }

  // Children that are not simplified keep their ids.
  static std::optional<ExprId> keep(const Frame& f, size_t i) {
    if (f.every_child || simplifies_child(f.node->kind(), f.kids.role(i))) return std::nullopt;
    return f.kids[i];
  }
  // The rule loop stops at a node no rule rewrites; when a pass leaves its
  // children as they are, every later pass leaves the node as it is too
  // (rules read nothing but the node, and the set of operands kept whole,
  // which only grows, so flattening fires less, never more), so it needs no
  // visit there. That holds for a node the rules just produced as well as
  // for a rebuilt one.
  ExprId finish_node(Frame& f) {
    const ExprId rebuilt = f.rebuilt(pool_);
    const ExprId out = rewrite_indexed(rebuilt, pool_, rules_, steps_, counter_);
    if (stable_ != nullptr && settled_children(f, rebuilt, out)) stable_->try_emplace(out, true);
    // What a node kept whole becomes is kept whole in its parents.
    if (out != f.id) {
      if (KeptOperands* kept = kept_operands(); kept != nullptr && kept->contains(f.id)) kept->try_emplace(out, true);
    }
    return out;
  }

 private:
  bool settled_children(const Frame& f, ExprId rebuilt, ExprId out) const {
    auto stable = [&](ExprId c) { return stable_->contains(c); };
    if (out == rebuilt) return f.every_child && std::all_of(f.new_kids.begin(), f.new_kids.end(), stable);
    const ExprNode& n = pool_.node(out);
    if (!every_child_simplified(n.kind())) return false;
    const ChildList kids(n);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (!stable(kids[i])) return false;
    }
    return true;
  }

  ExprPool& pool_;
  const RulesByKind& rules_;
  std::vector<DerivationStep>& steps_;
  FiringCounter& counter_;
  StableSet* stable_;
};

ExprId simplify_pass(ExprId expr, ExprPool& pool, const RulesByKind& rules, SimplifyMemo& memo,
                     std::vector<DerivationStep>& steps, FiringCounter& counter, StableSet* stable) {
  PassVisitor visitor(pool, rules, steps, counter, stable);
  FlatIdMemo<ExprId> by_id(memo);
  return walk(visitor, by_id, WalkKey{expr}, counter.budget());
}

}  // namespace

ExprId simplify_node(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                     std::vector<DerivationStep>& steps, FiringCounter& counter) {
  return simplify_pass(expr, pool, RulesByKind(rules), memo, steps, counter, nullptr);
}

ExprId simplify_children(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                         std::vector<DerivationStep>& steps, FiringCounter& counter) {
  // The start node is rebuilt but neither rewritten nor entered in the memo.
  const RulesByKind by_kind(rules);
  PassFrame f;
  f.start(pool, expr);
  f.every_child = every_child_simplified(f.node->kind());
  while (auto child = f.next_child([&](size_t i) { return PassVisitor::keep(f, i); })) {
    f.new_kids.push_back(simplify_pass(*child, pool, by_kind, memo, steps, counter, nullptr));
  }
  return f.rebuilt(pool);
}

namespace {

// Whether the rule list flattens sums and products: then a chain of nested
// ones is flattened in one linear walk first (flatten_chains.hpp), rather
// than level by level, which is quadratic in the chain's length.
bool flattens_chains(const RuleList& rules) {
  bool mul = false, add = false;
  for (const auto& r : rules) {
    const std::string_view name = r->name();
    mul = mul || name == FlattenMulRule().name();
    add = add || name == FlattenAddRule().name();
  }
  return mul && add;
}

DerivedResult simplify_by_kind(ExprId expr, ExprPool& pool, const RuleList& rules, const RulesByKind& by_kind,
                               const SimplifyConfig& config, Budget* budget) {
  std::vector<DerivationStep> steps;
  // The rules that ask whether an argument is real share one judgement per node.
  SignMemo signs(pool, budget);
  SignMemoScope sign_scope(signs);
  FiringCounter counter(config.firing_limits, budget);
  const bool flattens = flattens_chains(rules);
  ExprId root = flattens ? flatten_chains(expr, pool, steps, budget) : expr;
  KeptOperands kept = flattens ? shared_chain_operands({root}, pool, budget) : KeptOperands();
  KeptOperandsScope kept_scope(kept.empty() ? nullptr : &kept);
  StableSet stable;
  for (uint64_t pass = 0; pass < config.max_iterations; ++pass) {
    SimplifyMemo memo;
    ExprId next = simplify_pass(root, pool, by_kind, memo, steps, counter, &stable);
    if (next == root) break;
    root = next;
  }
  DerivedResult r{DerivationLog(std::move(steps)), root};
  finish_with_colored_pass(r, pool, config.assumptions);
  return r;
}

}  // namespace

DerivedResult simplify_with(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyConfig config,
                            Budget* budget) {
  return simplify_by_kind(expr, pool, rules, RulesByKind(rules), config, budget);
}

DerivedResult simplify(ExprId expr, ExprPool& pool, Budget* budget) {
  const DefaultRules& d = shared_default_rules();
  return simplify_by_kind(expr, pool, d.rules, d.by_kind, SimplifyConfig{}, budget);
}

namespace {

// The step that records a FLINT expansion, named after the rule whose work it
// does: a power of a sum is expand_pow's, anything else expand_mul's.
DerivationStep expansion_step(const ExprPool& pool, ExprId before, ExprId after) {
  const ExprNode& n = pool.node(before);
  const bool power_of_sum = n.kind() == NodeKind::Pow && pool.kind(n.as<PowNode>().base) == NodeKind::Add;
  return DerivationStep{{}, power_of_sum ? "expand_pow" : "expand_mul", before, after};
}

}  // namespace

DerivedResult simplify_expanded(ExprId expr, ExprPool& pool, Budget* budget) {
  using Outcome = PolynomialExpansion::Outcome;
  // A polynomial is expanded by FLINT in one step, straight to the fixpoint
  // the rules would reach term by term.
  const PolynomialExpansion first = expand_polynomial(expr, pool, budget);
  if (first.outcome == Outcome::Expanded) {
    DerivedResult r{DerivationLog{}, first.value};
    if (first.value != expr) r.log.push(expansion_step(pool, expr, first.value));
    return r;
  }
  // One whose coefficients would pass the size cap is left unexpanded, as
  // expand_pow leaves such a power: the default rules alone, for the rules
  // would expand it level by level for minutes.
  if (first.outcome == Outcome::PastSizeCap) return simplify(expr, pool, budget);
  SimplifyConfig config;
  config.expand = true;
  RuleList rules = rules_for_config(config);
  DerivedResult r = simplify_with(expr, pool, rules, std::move(config), budget);
  // The rules can leave a polynomial short of its expanded form (a power of
  // a power, like terms split by a nested sum); FLINT finishes it, so the
  // result is a fixpoint of simplify_expanded itself.
  const PolynomialExpansion last = expand_polynomial(r.value, pool, budget);
  if (last.outcome == Outcome::Expanded && last.value != r.value) {
    r.log.push(expansion_step(pool, r.value, last.value));
    r.value = last.value;
  }
  return r;
}

std::vector<DerivedResult> simplify_system(const std::vector<ExprId>& exprs, ExprPool& pool, Budget* budget) {
  const RulesByKind& by_kind = shared_default_rules().by_kind;
  FiringCounter counter(std::nullopt, budget);
  std::vector<ExprId> current = exprs;
  std::vector<std::vector<DerivationStep>> logs(exprs.size());
  flatten_chains_each(current, pool, logs, budget);
  KeptOperands kept = shared_chain_operands(current, pool, budget);
  KeptOperandsScope kept_scope(kept.empty() ? nullptr : &kept);
  std::vector<bool> converged(exprs.size(), false);
  StableSet stable;
  for (int pass = 0; pass < 100; ++pass) {
    SimplifyMemo memo;
    bool changed = false;
    for (size_t i = 0; i < exprs.size(); ++i) {
      if (converged[i]) continue;
      ExprId next = simplify_pass(current[i], pool, by_kind, memo, logs[i], counter, &stable);
      if (next == current[i]) {
        converged[i] = true;
      } else {
        current[i] = next;
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::vector<DerivedResult> out;
  out.reserve(exprs.size());
  for (size_t i = 0; i < exprs.size(); ++i) {
    out.push_back(DerivedResult{DerivationLog(std::move(logs[i])), current[i]});
  }
  return out;
}

DerivedResult DerivedResult::simplified(ExprPool& pool, Budget* budget) && {
  DerivedResult s = simplify(value, pool, budget);
  log.extend(std::move(s.log));
  return DerivedResult{std::move(log), s.value};
}

}  // namespace quorvane
