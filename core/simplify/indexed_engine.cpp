/*
 * Rewrites an expression with user pattern rules until a pass leaves it unchanged or the pass
 * limit is reached. Patterns and nodes are reduced to the same kind of head key, so one hash
 * lookup at the root replaces trying the whole list. Each pass first simplifies the children with
 * the plain rule list, then fires indexed rules at the root until none applies. The index hands
 * out positions into the set's rule vector, so the two must stay in step.
 */
#include "core/simplify/indexed_engine.hpp"

#include "core/base/contract.hpp"
#include "core/simplify/colored_egraph.hpp"

namespace quorvane {

namespace {

HeadKey head_of(ExprId id, const ExprPool& pool, bool wildcard_symbols) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Symbol: {
      const std::string& name = n.as<SymbolNode>().name;
      if (wildcard_symbols && !name.empty() && name[0] >= 'a' && name[0] <= 'z') return {};
      return {HeadKey::Kind::Symbol, name};
    }
    case NodeKind::Integer: return {HeadKey::Kind::Integer, {}};
    case NodeKind::Add: return {HeadKey::Kind::Add, {}};
    case NodeKind::Mul: return {HeadKey::Kind::Mul, {}};
    case NodeKind::Pow: return {HeadKey::Kind::Pow, {}};
    case NodeKind::Func: return {HeadKey::Kind::Func, n.as<FuncNode>().name};
    // In a pattern, Any sends the rule to the wildcard list. For a node it finds no bucket, since
    // none is ever filed under Any, so only wildcard rules are tried.
    default: return {};
  }
}

}  // namespace

HeadKey pattern_head_key(ExprId id, const ExprPool& pool) { return head_of(id, pool, true); }
HeadKey expr_head_key(ExprId id, const ExprPool& pool) { return head_of(id, pool, false); }

RuleIndex::RuleIndex(const std::vector<PatternRule>& rules, const ExprPool& pool) {
  for (size_t i = 0; i < rules.size(); ++i) {
    HeadKey k = pattern_head_key(rules[i].lhs(), pool);
    if (k.kind == HeadKey::Kind::Any) {
      wildcard_.push_back(i);
    } else {
      buckets_[std::move(k)].push_back(i);
    }
  }
}

// List order holds within each group but not across them: with rule 0 a bare `x` and rule 1 a sum,
// a sum node gets {1, 0}.
std::vector<size_t> RuleIndex::candidates(ExprId id, const ExprPool& pool) const {
  std::vector<size_t> out;
  auto it = buckets_.find(expr_head_key(id, pool));
  if (it != buckets_.end()) out = it->second;
  out.insert(out.end(), wildcard_.begin(), wildcard_.end());
  return out;
}

RuleList pattern_rules_to_rule_list(const std::vector<PatternRule>& rules) {
  RuleList out;
  out.reserve(rules.size());
  for (const PatternRule& r : rules) out.push_back(std::make_unique<PatternRule>(r));
  return out;
}

DerivedResult simplify_indexed(ExprId expr, ExprPool& pool, const IndexedRuleSet& set, SimplifyConfig config,
                               Budget* budget) {
  RuleList list = pattern_rules_to_rule_list(set.rules());
  FiringCounter counter(config.firing_limits, budget);
  std::vector<DerivationStep> steps;
  ExprId root = expr;
  for (uint64_t pass = 0; pass < config.max_iterations; ++pass) {
    SimplifyMemo memo;
    ExprId c = simplify_children(root, pool, list, memo, steps, counter);
    uint64_t fired_here = 0;
    bool fired = true;
    while (fired) {
      fired = false;
      for (size_t i : set.index().candidates(c, pool)) {
        auto f = apply_rule(set.rules()[i], c, pool);
        if (!f) continue;
        // The count restarts with each pass, so the per-node limit bounds one visit of the root.
        counter.record(++fired_here);
        for (auto& s : f->steps) steps.push_back(std::move(s));
        c = f->result;
        fired = true;
        // The new node may have another head, so the candidates are looked up again from the
        // start.
        break;
      }
    }
    if (c == root) break;
    root = c;
  }
  DerivedResult r{DerivationLog{}, root};
  for (auto& s : steps) r.log.push(std::move(s));
  finish_with_colored_pass(r, pool, config.assumptions);
  return r;
}

}  // namespace quorvane
