#include "core/kernel/subs.hpp"

#include <string>
#include <unordered_set>
#include <vector>

#include "core/kernel/eval_const.hpp"

namespace quorvane {

namespace {

// Rebuilds a composite node whose children are replaced through `mapped`;
// the constructors restore Add order and commutative Mul order.
template <class Mapped>
ExprId rebuild(ExprPool& pool, const ExprNode& n, Mapped&& mapped) {
  auto map_list = [&](const std::vector<ExprId>& ids) {
    std::vector<ExprId> out;
    out.reserve(ids.size());
    for (ExprId c : ids) out.push_back(mapped(c));
    return out;
  };
  switch (n.kind()) {
    case NodeKind::Add: return pool.add(map_list(n.as<AddNode>().terms));
    case NodeKind::Mul: return pool.mul(map_list(n.as<MulNode>().factors));
    case NodeKind::Pow: return pool.pow(mapped(n.as<PowNode>().base), mapped(n.as<PowNode>().exponent));
    case NodeKind::Func: return pool.func(n.as<FuncNode>().name, map_list(n.as<FuncNode>().args));
    case NodeKind::Piecewise: {
      const auto& pw = n.as<PiecewiseNode>();
      std::vector<std::pair<ExprId, ExprId>> branches;
      branches.reserve(pw.branches.size());
      for (const auto& [c, v] : pw.branches) branches.emplace_back(mapped(c), mapped(v));
      return pool.piecewise(std::move(branches), mapped(pw.default_value));
    }
    case NodeKind::Predicate:
      return pool.predicate(n.as<PredicateNode>().kind, map_list(n.as<PredicateNode>().args));
    case NodeKind::BigO: return pool.big_o(mapped(n.as<BigONode>().arg));
    default: contract_fail("rebuild: not a composite node");
  }
}

// The binder of a Forall, Exists or RootSum node and the children it binds.
struct Binder {
  ExprId var;
  std::vector<ExprId> scope;  // body, or polynomial and body
};

std::optional<Binder> binder_of(const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Forall: return Binder{n.as<ForallNode>().var, {n.as<ForallNode>().body}};
    case NodeKind::Exists: return Binder{n.as<ExistsNode>().var, {n.as<ExistsNode>().body}};
    case NodeKind::RootSum: return Binder{n.as<RootSumNode>().var, {n.as<RootSumNode>().poly, n.as<RootSumNode>().body}};
    default: return std::nullopt;
  }
}

// Every symbol name that occurs in the given expressions, bound or free.
void collect_symbol_names(const ExprPool& pool, const std::vector<ExprId>& roots,
                          std::unordered_set<std::string>& names) {
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    ExprId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const ExprNode& n = pool.node(id);
    if (const auto* s = n.get_if<SymbolNode>()) names.insert(s->name);
    n.for_each_child([&](ExprId c) { stack.push_back(c); });
  }
}

// A symbol like `var` (same domain and commutativity) whose name occurs
// nowhere in `avoid`.
ExprId fresh_symbol(ExprPool& pool, ExprId var, const std::vector<ExprId>& avoid) {
  const auto& s = pool.node(var).as<SymbolNode>();
  std::unordered_set<std::string> names;
  collect_symbol_names(pool, avoid, names);
  names.insert(s.name);
  for (uint64_t k = 1;; ++k) {
    std::string candidate = s.name + "_" + std::to_string(k);
    if (names.count(candidate) == 0) return pool.symbol(candidate, s.domain, s.commutative);
  }
}

class Substituter {
 public:
  Substituter(ExprPool& pool, const SubstitutionMap& map) : pool_(pool) { maps_.push_back(map); }

  ExprId run(ExprId root) {
    stack_.push_back(Frame{root, 0, 0, 0, false});
    while (!stack_.empty()) {
      Frame f = stack_.back();
      if (f.expanded) {
        stack_.pop_back();
        memo_[key(f.ctx, f.id)] = finish(f);
      } else {
        expand(f);
      }
    }
    return memo_.at(key(0, root));
  }

 private:
  struct Frame {
    ExprId id;
    uint32_t ctx;        // the map in force at this node
    uint32_t child_ctx;  // the map in force below it (differs under a binder)
    ExprId new_var;      // a binder's variable after renaming
    bool expanded;
  };

  static uint64_t key(uint32_t ctx, ExprId id) { return (uint64_t(ctx) << 32) | id; }

  void done(ExprId id, uint32_t ctx, ExprId result) {
    stack_.pop_back();
    memo_[key(ctx, id)] = result;
  }

  void expand(const Frame& f) {
    if (memo_.count(key(f.ctx, f.id)) != 0) {
      stack_.pop_back();
      return;
    }
    const SubstitutionMap& map = maps_[f.ctx];
    if (map.empty()) return done(f.id, f.ctx, f.id);
    if (auto it = map.find(f.id); it != map.end()) return done(f.id, f.ctx, it->second);
    const ExprNode& n = pool_.node(f.id);
    Frame& top = stack_.back();
    top.child_ctx = f.ctx;
    std::vector<ExprId> children;
    if (auto b = binder_of(n)) {
      std::optional<uint32_t> inner = enter_binder(f.ctx, *b, top.new_var);
      if (!inner) return done(f.id, f.ctx, f.id);
      stack_.back().child_ctx = *inner;
      children = b->scope;
    } else {
      switch (n.kind()) {
        case NodeKind::Symbol:
        case NodeKind::Integer:
        case NodeKind::Rational:
        case NodeKind::Float:
          return done(f.id, f.ctx, f.id);
        default:
          n.for_each_child([&](ExprId c) { children.push_back(c); });
      }
    }
    stack_.back().expanded = true;
    const uint32_t child_ctx = stack_.back().child_ctx;
    for (size_t i = children.size(); i-- > 0;) {
      if (memo_.count(key(child_ctx, children[i])) == 0) stack_.push_back(Frame{children[i], child_ctx, 0, 0, false});
    }
  }

  // The map below a binder over `b.var`: keys that mention the variable are
  // dropped, and if a replacement holds the variable free the binder is
  // renamed (new_var). Absent when nothing below can change.
  std::optional<uint32_t> enter_binder(uint32_t ctx, const Binder& b, ExprId& new_var) {
    new_var = b.var;
    const bool var_is_symbol = pool_.node(b.var).kind() == NodeKind::Symbol;
    SubstitutionMap inner;
    for (const auto& [k, v] : maps_[ctx]) {
      if (k == b.var) continue;
      if (var_is_symbol && pool_.node(k).kind() != NodeKind::Symbol && occurs_free(pool_, k, b.var)) continue;
      inner.emplace(k, v);
    }
    if (inner.empty()) return std::nullopt;
    if (var_is_symbol) {
      bool captured = false;
      // Only an entry that can fire below the binder captures; renaming for
      // any other would change the node for nothing.
      for (const auto& [k, v] : inner) {
        if (!occurs_free(pool_, v, b.var)) continue;
        for (ExprId s : b.scope) captured = captured || occurs_free(pool_, s, k);
        if (captured) break;
      }
      if (captured) {
        std::vector<ExprId> avoid = b.scope;
        for (const auto& [k, v] : inner) {
          avoid.push_back(k);
          avoid.push_back(v);
        }
        new_var = fresh_symbol(pool_, b.var, avoid);
        inner[b.var] = new_var;
      }
    }
    maps_.push_back(std::move(inner));
    return static_cast<uint32_t>(maps_.size() - 1);
  }

  ExprId finish(const Frame& f) {
    const ExprNode& n = pool_.node(f.id);
    auto mapped = [&](ExprId c) { return memo_.at(key(f.child_ctx, c)); };
    switch (n.kind()) {
      case NodeKind::Forall: return pool_.forall(f.new_var, mapped(n.as<ForallNode>().body));
      case NodeKind::Exists: return pool_.exists(f.new_var, mapped(n.as<ExistsNode>().body));
      case NodeKind::RootSum: {
        const auto& r = n.as<RootSumNode>();
        return pool_.root_sum(mapped(r.poly), f.new_var, mapped(r.body));
      }
      default: return rebuild(pool_, n, mapped);
    }
  }

  ExprPool& pool_;
  std::vector<SubstitutionMap> maps_;
  std::unordered_map<uint64_t, ExprId> memo_;
  std::vector<Frame> stack_;
};

// Piecewise folding over already folded parts. Branches decided false go; the
// first branch decided true ends the scan: it is the answer when nothing
// undecided stands before it, otherwise it becomes the default behind the
// undecided branches (later branches are unreachable).
ExprId fold_piecewise(ExprPool& pool, std::vector<std::pair<ExprId, ExprId>> branches, ExprId default_value) {
  std::vector<std::pair<ExprId, ExprId>> kept;
  for (const auto& [c, v] : branches) {
    Truth t = Truth::Unknown;
    if (const auto* p = pool.node(c).get_if<PredicateNode>()) {
      if (p->kind == PredicateKind::True) t = Truth::True;
      if (p->kind == PredicateKind::False) t = Truth::False;
    }
    if (t == Truth::False) continue;
    if (t == Truth::True) {
      if (kept.empty()) return v;
      default_value = v;
      break;
    }
    kept.emplace_back(c, v);
  }
  if (kept.empty()) return default_value;
  return pool.piecewise(std::move(kept), default_value);
}

// The truth of an already folded argument: every decidable predicate has
// become True or False, so nothing below it needs evaluating again.
Truth folded_truth(const ExprPool& pool, ExprId id) {
  if (const auto* p = pool.node(id).get_if<PredicateNode>()) {
    if (p->kind == PredicateKind::True) return Truth::True;
    if (p->kind == PredicateKind::False) return Truth::False;
  }
  return Truth::Unknown;
}

// eval_predicate over folded arguments, one level deep: a chain of n nested
// connectives is decided in O(n) overall instead of O(n^2).
Truth eval_folded(const ExprPool& pool, PredicateKind kind, const std::vector<ExprId>& args) {
  switch (kind) {
    case PredicateKind::And:
    case PredicateKind::Or: {
      const Truth neutral = kind == PredicateKind::And ? Truth::True : Truth::False;
      for (ExprId a : args) {
        Truth t = folded_truth(pool, a);
        if (t != neutral) return t;
      }
      return neutral;
    }
    case PredicateKind::Not: {
      if (args.empty()) return eval_predicate(pool, kind, args);  // the contract's own message
      Truth t = folded_truth(pool, args[0]);
      return t == Truth::Unknown ? t : (t == Truth::True ? Truth::False : Truth::True);
    }
    default:
      return eval_predicate(pool, kind, args);  // relations, True, False: no recursion
  }
}

ExprId fold_node(ExprPool& pool, const ExprNode& n, const std::unordered_map<ExprId, ExprId>& memo) {
  auto mapped = [&](ExprId c) { return memo.at(c); };
  if (const auto* p = n.get_if<PredicateNode>()) {
    std::vector<ExprId> args;
    args.reserve(p->args.size());
    for (ExprId a : p->args) args.push_back(mapped(a));
    switch (eval_folded(pool, p->kind, args)) {
      case Truth::True: return pool.pred_true();
      case Truth::False: return pool.pred_false();
      case Truth::Unknown: return pool.predicate(p->kind, std::move(args));
    }
  }
  if (const auto* pw = n.get_if<PiecewiseNode>()) {
    std::vector<std::pair<ExprId, ExprId>> branches;
    branches.reserve(pw->branches.size());
    for (const auto& [c, v] : pw->branches) branches.emplace_back(mapped(c), mapped(v));
    return fold_piecewise(pool, std::move(branches), mapped(pw->default_value));
  }
  return rebuild(pool, n, mapped);
}

// Kinds folding descends into.
bool folds_children(NodeKind k) {
  switch (k) {
    case NodeKind::Add:
    case NodeKind::Mul:
    case NodeKind::Pow:
    case NodeKind::Func:
    case NodeKind::Piecewise:
    case NodeKind::Predicate:
      return true;
    default:
      return false;
  }
}

}  // namespace

ExprId substitute(ExprPool& pool, ExprId id, const SubstitutionMap& map) {
  if (map.empty()) {
    pool.node(id);  // an unknown id still fails
    return id;
  }
  return Substituter(pool, map).run(id);
}

ExprId fold_constant_conditions(ExprPool& pool, ExprId root) {
  std::unordered_map<ExprId, ExprId> memo;
  std::vector<std::pair<ExprId, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    if (expanded) {
      stack.pop_back();
      memo[id] = fold_node(pool, pool.node(id), memo);
      continue;
    }
    if (memo.count(id) != 0) {
      stack.pop_back();
      continue;
    }
    const ExprNode& n = pool.node(id);
    if (!folds_children(n.kind())) {
      stack.pop_back();
      memo[id] = id;
      continue;
    }
    stack.back().second = true;
    std::vector<ExprId> children;
    n.for_each_child([&](ExprId c) { children.push_back(c); });
    for (size_t i = children.size(); i-- > 0;) {
      if (memo.count(children[i]) == 0) stack.emplace_back(children[i], false);
    }
  }
  return memo.at(root);
}

bool occurs_free(const ExprPool& pool, ExprId root, ExprId symbol) {
  // A node is searched once per binder context; binders of `symbol` hide it.
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack{root};
  while (!stack.empty()) {
    ExprId id = stack.back();
    stack.pop_back();
    if (id == symbol) return true;
    if (!seen.insert(id).second) continue;
    const ExprNode& n = pool.node(id);
    if (auto b = binder_of(n)) {
      if (b->var == symbol) continue;
      for (ExprId c : b->scope) stack.push_back(c);
      continue;
    }
    n.for_each_child([&](ExprId c) { stack.push_back(c); });
  }
  return false;
}

}  // namespace quorvane
