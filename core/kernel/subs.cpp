#include "core/kernel/subs.hpp"

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// The binder of a Forall, Exists or RootSum node and the children it binds.
struct Binder {
  ExprId var;
  std::vector<ExprId> scope;  // body, or polynomial and body
};

std::optional<Binder> binder_of(const ExprNode& n) {
  const ChildList kids(n);
  if (kids.binder_index() == ChildList::npos) return std::nullopt;
  Binder b{kids[kids.binder_index()], {}};
  kids.for_each([&](ExprId c, ChildRole role) {
    if (role != ChildRole::Binder) b.scope.push_back(c);
  });
  return b;
}

// Every symbol name that occurs in the given expressions, bound or free.
void collect_symbol_names(const ExprPool& pool, const std::vector<ExprId>& roots,
                          std::unordered_set<std::string>& names) {
  std::set<ExprId> symbols;
  for (ExprId root : roots) collect_symbols(pool, root, symbols);
  for (ExprId s : symbols) names.insert(pool.node(s).as<SymbolNode>().name);
}

// The binder's new name: a symbol like `var` (same domain and commutativity)
// named var_k, k the least whose name occurs nowhere in `avoid`. Scoped on
// purpose, so it is not the pool's fresh_symbol.
ExprId renamed_binder(ExprPool& pool, ExprId var, const std::vector<ExprId>& avoid) {
  const auto& s = pool.node(var).as<SymbolNode>();
  std::unordered_set<std::string> names;
  collect_symbol_names(pool, avoid, names);
  names.insert(s.name);
  for (uint64_t k = 1;; ++k) {
    std::string candidate = s.name + "_" + std::to_string(k);
    if (names.count(candidate) == 0) return pool.symbol(candidate, s.domain, s.commutative);
  }
}

// The rewritten node of each (map context, id): the tag of a key is the index
// of the map in force there, which changes below a binder.
struct SubstitutionFrame : RebuildFrame {
  uint32_t child_ctx;  // the map in force below the node (differs under a binder)
  ExprId new_var;      // a binder's variable after renaming
};

class Substituter : public RebuildVisitor<Substituter, SubstitutionFrame> {
 public:
  Substituter(ExprPool& pool, const SubstitutionMap& map) : pool_(pool) { maps_.push_back(map); }

  ExprId run(ExprId root, Budget* budget) { return walk(*this, memo_, WalkKey{root, 0}, budget); }

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    {
      const SubstitutionMap& map = maps_[key.tag];
      if (auto it = map.find(key.id); it != map.end()) return WalkStep<ExprId>::finish(it->second);
    }
    f.start(pool_, key.id);
    f.child_ctx = key.tag;
    if (f.kids.empty()) return WalkStep<ExprId>::finish(key.id);
    if (auto b = binder_of(*f.node)) {
      std::optional<uint32_t> inner = enter_binder(key.tag, *b, f.new_var);
      if (!inner) return WalkStep<ExprId>::finish(key.id);
      f.child_ctx = *inner;
    }
    return advance(f);
  }

  // The bound variable takes its new name; everything else is visited.
  static std::optional<ExprId> keep(const Frame& f, size_t i) {
    if (f.kids.role(i) == ChildRole::Binder) return f.new_var;
    return std::nullopt;
  }
  static uint32_t child_tag(const Frame& f) { return f.child_ctx; }
  ExprId finish_node(Frame& f) { return f.rebuilt(pool_); }

 private:

  // The map below a binder over `b.var`: keys that mention the variable are
  // dropped, and if a replacement holds the variable free the binder is
  // renamed (new_var). Absent when nothing below can change.
  std::optional<uint32_t> enter_binder(uint32_t ctx, const Binder& b, ExprId& new_var) {
    new_var = b.var;
    const bool var_is_symbol = pool_.node(b.var).kind() == NodeKind::Symbol;
    SubstitutionMap inner;
    for (const auto& [k, v] : maps_[ctx]) {
      if (k == b.var) continue;
      if (var_is_symbol && pool_.node(k).kind() != NodeKind::Symbol && !free_of(pool_, k, b.var)) continue;
      inner.emplace(k, v);
    }
    if (inner.empty()) return std::nullopt;
    if (var_is_symbol) {
      bool captured = false;
      // Only an entry that can fire below the binder captures; renaming for
      // any other would change the node for nothing.
      for (const auto& [k, v] : inner) {
        if (free_of(pool_, v, b.var)) continue;
        for (ExprId s : b.scope) captured = captured || !free_of(pool_, s, k);
        if (captured) break;
      }
      if (captured) {
        std::vector<ExprId> avoid = b.scope;
        for (const auto& [k, v] : inner) {
          avoid.push_back(k);
          avoid.push_back(v);
        }
        new_var = renamed_binder(pool_, b.var, avoid);
        inner[b.var] = new_var;
      }
    }
    maps_.push_back(std::move(inner));
    return static_cast<uint32_t>(maps_.size() - 1);
  }

  ExprPool& pool_;
  std::vector<SubstitutionMap> maps_;
  KeyMemo<ExprId> memo_;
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

// The node rebuilt from its folded children (ChildList order). A relation
// the exact comparison of numbers leaves unknown goes to `decide`, when
// given.
ExprId fold_node(ExprPool& pool, ExprId id, const ExprNode& n, std::vector<ExprId>& kids,
                 ConstantRelationDecider decide, Budget* budget) {
  if (const auto* p = n.get_if<PredicateNode>()) {
    const Truth t = eval_folded(pool, p->kind, kids);
    if (t == Truth::True) return pool.pred_true();
    if (t == Truth::False) return pool.pred_false();
    const bool relation = static_cast<uint8_t>(p->kind) <= static_cast<uint8_t>(PredicateKind::Ne);
    const ExprId kept = pool.predicate(p->kind, std::move(kids));
    if (!relation || decide == nullptr) return kept;
    switch (decide(pool, kept, budget)) {
      case Truth::True: return pool.pred_true();
      case Truth::False: return pool.pred_false();
      case Truth::Unknown: return kept;
    }
  }
  if (n.kind() == NodeKind::Piecewise) {
    std::vector<std::pair<ExprId, ExprId>> branches;
    branches.reserve(kids.size() / 2);
    for (size_t i = 0; i + 1 < kids.size(); i += 2) branches.emplace_back(kids[i], kids[i + 1]);
    return fold_piecewise(pool, std::move(branches), kids.back());
  }
  return rebuild(pool, id, n, kids);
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

class Folder : public RebuildVisitor<Folder> {
 public:
  Folder(ExprPool& pool, ConstantRelationDecider decide, Budget* budget)
      : pool_(pool), decide_(decide), budget_(budget) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    if (!folds_children(pool_.kind(key.id))) return WalkStep<ExprId>::finish(key.id);
    f.start(pool_, key.id);
    return advance(f);
  }
  ExprId finish_node(Frame& f) { return fold_node(pool_, f.id, *f.node, f.new_kids, decide_, budget_); }

 private:

  ExprPool& pool_;
  ConstantRelationDecider decide_;
  Budget* budget_;
};

}  // namespace

ExprId substitute(ExprPool& pool, ExprId id, const SubstitutionMap& map, Budget* budget) {
  if (map.empty()) {
    pool.node(id);  // an unknown id still fails
    return id;
  }
  return Substituter(pool, map).run(id, budget);
}

ExprId fold_constant_conditions(ExprPool& pool, ExprId root, Budget* budget, ConstantRelationDecider decide) {
  std::unordered_map<ExprId, ExprId> folded;
  IdMemo<ExprId> memo(folded);
  Folder folder(pool, decide, budget);
  return walk(folder, memo, WalkKey{root}, budget);
}

}  // namespace quorvane
