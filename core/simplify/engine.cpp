#include "core/simplify/engine.hpp"

#include <algorithm>
#include <string>

#include "core/kernel/contract.hpp"
#include "core/simplify/arithmetic_rules.hpp"
#include "core/simplify/const_fold.hpp"
#include "core/simplify/expand_polynomial.hpp"
#include "core/simplify/expand_pow.hpp"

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

void FiringCounter::record(uint64_t at_node) {
  ++total_;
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

ExprId rewrite_at_node(ExprId expr, ExprPool& pool, const RuleList& rules, std::vector<DerivationStep>& steps,
                       FiringCounter& counter) {
  ExprId c = expr;
  uint64_t fired_here = 0;
  size_t i = 0;
  while (i < rules.size()) {
    std::optional<RuleFiring> f = rules[i]->apply(c, pool);
    if (!f) {
      ++i;
      continue;
    }
    counter.record(++fired_here);
    for (auto& s : f->steps) steps.push_back(std::move(s));
    c = f->result;
    i = 0;
  }
  return c;
}

namespace {

// The children a pass simplifies, in order (Piecewise: values then default;
// quantifiers: the body only; RootSum and atoms: none). Lists stored in the
// node are borrowed (nodes never change); the others are copied into `out`.
const std::vector<ExprId>* stored_children(const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Add: return &n.as<AddNode>().terms;
    case NodeKind::Mul: return &n.as<MulNode>().factors;
    case NodeKind::Func: return &n.as<FuncNode>().args;
    case NodeKind::Predicate: return &n.as<PredicateNode>().args;
    default: return nullptr;
  }
}

void simplified_children(const ExprNode& n, std::vector<ExprId>& out) {
  switch (n.kind()) {
    case NodeKind::Pow: out = {n.as<PowNode>().base, n.as<PowNode>().exponent}; return;
    case NodeKind::Piecewise: {
      const auto& p = n.as<PiecewiseNode>();
      out.reserve(p.branches.size() + 1);
      for (const auto& b : p.branches) out.push_back(b.second);
      out.push_back(p.default_value);
      return;
    }
    case NodeKind::Forall: out = {n.as<ForallNode>().body}; return;
    case NodeKind::Exists: out = {n.as<ExistsNode>().body}; return;
    case NodeKind::BigO: out = {n.as<BigONode>().arg}; return;
    default: return;
  }
}

// The node of `id` rebuilt with the simplified children `kids`. A node whose
// children did not change is its own rebuild unless the pool's constructor
// would reorder it (an Add or commutative Mul interned unsorted).
ExprId rebuild(ExprPool& pool, ExprId id, const ExprNode& n, const std::vector<ExprId>& old_kids,
               std::vector<ExprId>& kids) {
  const bool unchanged = kids == old_kids;
  switch (n.kind()) {
    case NodeKind::Add:
      if (unchanged && std::is_sorted(kids.begin(), kids.end())) return id;
      return pool.add(kids);
    case NodeKind::Mul:
      if (unchanged && (std::is_sorted(kids.begin(), kids.end()) || !pool.is_commutative(id))) return id;
      return pool.mul(kids);
    default: break;
  }
  if (unchanged) return id;
  switch (n.kind()) {
    case NodeKind::Pow: return pool.pow(kids[0], kids[1]);
    case NodeKind::Func: return pool.func(n.as<FuncNode>().name, kids);
    case NodeKind::Piecewise: {
      const auto& p = n.as<PiecewiseNode>();
      std::vector<std::pair<ExprId, ExprId>> branches;
      branches.reserve(p.branches.size());
      for (size_t i = 0; i < p.branches.size(); ++i) branches.emplace_back(p.branches[i].first, kids[i]);
      return pool.piecewise(std::move(branches), kids.back());
    }
    case NodeKind::Predicate: return pool.predicate(n.as<PredicateNode>().kind, kids);
    case NodeKind::Forall: return pool.forall(n.as<ForallNode>().var, kids[0]);
    case NodeKind::Exists: return pool.exists(n.as<ExistsNode>().var, kids[0]);
    case NodeKind::BigO: return pool.big_o(kids[0]);
    default: return id;
  }
}

struct Frame {
  ExprId id;
  const ExprNode* node;
  std::vector<ExprId> copied_kids;        // children not stored as one list
  const std::vector<ExprId>* stored_kids;  // the node's own list, or null
  std::vector<ExprId> new_kids;
  size_t next = 0;
  // Frames move when the stack grows, so the copy is found afresh each time.
  const std::vector<ExprId>& old_kids() const { return stored_kids != nullptr ? *stored_kids : copied_kids; }
};

void init_frame(Frame& f, const ExprPool& pool, ExprId id) {
  f.id = id;
  f.node = &pool.node(id);
  f.next = 0;
  f.new_kids.clear();
  f.copied_kids.clear();
  f.stored_kids = stored_children(*f.node);
  if (f.stored_kids == nullptr) simplified_children(*f.node, f.copied_kids);
  f.new_kids.reserve(f.old_kids().size());
}

// Post-order walk with an explicit stack. `rewrite_root` false leaves the rule
// loop out at the start node (simplify_children).
ExprId walk(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
            std::vector<DerivationStep>& steps, FiringCounter& counter, bool rewrite_root) {
  // Frames are reused as the stack shrinks and grows, keeping their buffers.
  std::vector<Frame> stack(1);
  size_t depth = 1;
  init_frame(stack[0], pool, expr);
  while (true) {
    Frame& top = stack[depth - 1];
    const std::vector<ExprId>& old_kids = top.old_kids();
    if (top.next < old_kids.size()) {
      ExprId k = old_kids[top.next];
      auto hit = memo.find(k);
      if (hit != memo.end()) {
        top.new_kids.push_back(hit->second);
        ++top.next;
        continue;
      }
      if (depth == stack.size()) stack.emplace_back();
      init_frame(stack[depth], pool, k);
      ++depth;
      continue;
    }
    ExprId c = rebuild(pool, top.id, *top.node, old_kids, top.new_kids);
    const bool at_start = depth == 1;
    if (!at_start || rewrite_root) {
      c = rewrite_at_node(c, pool, rules, steps, counter);
      memo[top.id] = c;
    }
    --depth;
    if (depth == 0) return c;
    stack[depth - 1].new_kids.push_back(c);
    ++stack[depth - 1].next;
  }
}

}  // namespace

ExprId simplify_node(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                     std::vector<DerivationStep>& steps, FiringCounter& counter) {
  auto hit = memo.find(expr);
  if (hit != memo.end()) return hit->second;
  return walk(expr, pool, rules, memo, steps, counter, true);
}

ExprId simplify_children(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyMemo& memo,
                         std::vector<DerivationStep>& steps, FiringCounter& counter) {
  return walk(expr, pool, rules, memo, steps, counter, false);
}

DerivedResult simplify_with(ExprId expr, ExprPool& pool, const RuleList& rules, SimplifyConfig config) {
  if (!config.assumptions.empty()) {
    contract_fail("simplify_with: assumptions need the colored e-graph pass, which is not part of this build");
  }
  std::vector<DerivationStep> steps;
  FiringCounter counter(config.firing_limits);
  ExprId root = expr;
  for (uint64_t pass = 0; pass < config.max_iterations; ++pass) {
    SimplifyMemo memo;
    ExprId next = simplify_node(root, pool, rules, memo, steps, counter);
    if (next == root) break;
    root = next;
  }
  DerivedResult r{DerivationLog{}, root};
  for (auto& s : steps) r.log.push(std::move(s));
  return r;
}

DerivedResult simplify(ExprId expr, ExprPool& pool) {
  SimplifyConfig config;
  RuleList rules = rules_for_config(config);
  return simplify_with(expr, pool, rules, std::move(config));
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

DerivedResult simplify_expanded(ExprId expr, ExprPool& pool) {
  // A polynomial is expanded by FLINT in one step, straight to the fixpoint
  // the rules would reach term by term.
  if (auto expanded = expand_polynomial(expr, pool)) {
    DerivedResult r{DerivationLog{}, *expanded};
    if (*expanded != expr) r.log.push(expansion_step(pool, expr, *expanded));
    return r;
  }
  SimplifyConfig config;
  config.expand = true;
  RuleList rules = rules_for_config(config);
  DerivedResult r = simplify_with(expr, pool, rules, std::move(config));
  // The rules can leave a polynomial short of its expanded form (a power of
  // a power, like terms split by a nested sum); FLINT finishes it, so the
  // result is a fixpoint of simplify_expanded itself.
  if (auto expanded = expand_polynomial(r.value, pool); expanded && *expanded != r.value) {
    r.log.push(expansion_step(pool, r.value, *expanded));
    r.value = *expanded;
  }
  return r;
}

std::vector<DerivedResult> simplify_system(const std::vector<ExprId>& exprs, ExprPool& pool) {
  RuleList rules = default_rules();
  FiringCounter counter(std::nullopt);
  std::vector<ExprId> current = exprs;
  std::vector<std::vector<DerivationStep>> logs(exprs.size());
  std::vector<bool> converged(exprs.size(), false);
  for (int pass = 0; pass < 100; ++pass) {
    SimplifyMemo memo;
    bool changed = false;
    for (size_t i = 0; i < exprs.size(); ++i) {
      if (converged[i]) continue;
      ExprId next = simplify_node(current[i], pool, rules, memo, logs[i], counter);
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
    DerivedResult r{DerivationLog{}, current[i]};
    for (auto& s : logs[i]) r.log.push(std::move(s));
    out.push_back(std::move(r));
  }
  return out;
}

DerivedResult DerivedResult::simplified(ExprPool& pool) && {
  DerivedResult s = simplify(value, pool);
  log.extend(std::move(s.log));
  return DerivedResult{std::move(log), s.value};
}

}  // namespace quorvane
