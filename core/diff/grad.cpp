#include "core/diff/grad.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/diff/diff.hpp"
#include "core/diff/rational.hpp"
#include "core/kernel/children.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/walk.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// How the sweep treats a node.
bool sweeps_through(const ExprPool& pool, ExprId id, const ExprNode& n) {
  switch (n.kind()) {
    case NodeKind::Add: return true;
    case NodeKind::Mul: return pool.is_commutative(id);
    // A non-commutative base: its adjoint would not be a scalar factor.
    case NodeKind::Pow:
      return pool.is_commutative(n.as<PowNode>().base) &&
             rational_value(pool, n.as<PowNode>().exponent).has_value();
    // A call with a non-commutative argument is left to diff, which refuses
    // it when the argument holds a variable.
    case NodeKind::Func: {
      const auto& args = n.as<FuncNode>().args;
      return std::all_of(args.begin(), args.end(), [&](ExprId a) { return pool.is_commutative(a); });
    }
    default: return false;
  }
}

// Post-order of the nodes the sweep passes through, and for every node
// whether it contains a requested variable.
class Order {
 public:
  using Result = bool;
  struct Frame {
    ExprId id;
    const ExprNode* node;
    ChildList children;
    size_t next;
    bool depends;
  };

  Order(const ExprPool& pool, const std::unordered_set<ExprId>& requested, std::vector<ExprId>& order)
      : pool_(pool), requested_(requested), order_(order) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.next = 0;
    f.depends = requested_.count(key.id) != 0;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
      case NodeKind::Pow:
      case NodeKind::Func:
        f.children = ChildList(n);
        return advance(f);
      default:
        // Leaves of the sweep; whether they hold a requested variable is a search.
        if (!f.depends && n.kind() >= NodeKind::Piecewise) {
          f.depends = search_dag(pool_, key.id, [&](ExprId id, const ExprNode&) {
            return requested_.count(id) != 0 ? SearchAnswer::Found : SearchAnswer::Look;
          });
        }
        order_.push_back(key.id);
        return WalkStep<bool>::finish(f.depends);
    }
  }
  WalkStep<bool> resume(Frame& f, bool& child) {
    f.depends = f.depends || child;
    return advance(f);
  }

 private:
  WalkStep<bool> advance(Frame& f) {
    if (f.next < f.children.size()) return WalkStep<bool>::visit(f.children[f.next++]);
    order_.push_back(f.id);
    return WalkStep<bool>::finish(f.depends);
  }

  const ExprPool& pool_;
  const std::unordered_set<ExprId>& requested_;
  std::vector<ExprId>& order_;
};

// The size an answer takes once the simplifier has flattened it. The
// simplifier merges a sum inside a sum and a product inside a product into
// one node, however often the inner one is shared (unless it is shared along
// a chain of 64 such links, core/simplify/shared_chains.hpp); so an adjoint
// built as a·c_k·c_(k+1)·… per level of a chain, small as a DAG, becomes one
// product per level with all the factors above it: quadratic in the depth.
//
// The flat width of a node (`FlatWidth`) is its operand count after that merging (memo by
// id); a node survives the merging unless every parent it has in the DAG
// is of its own kind. `FormSize` counts, over the distinct nodes reachable
// from the roots, the DAG as built (`built`: 1 + children per node) and the
// flattened form (`flat`: 1 + flat width per surviving node). Both are
// linear-time; counts saturate rather than wrap.
bool merges_into(NodeKind parent, NodeKind child) {
  return parent == child && (parent == NodeKind::Add || parent == NodeKind::Mul);
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Flattening multiplies the size by more than a fixed factor: the form with
// shared sub-products kept is the one to give. Small answers keep their form
// whatever the ratio.
constexpr uint64_t kBlowUpFactor = 4;
constexpr uint64_t kBlowUpFloor = 4096;

struct FormSize {
  uint64_t built = 0;
  uint64_t flat = 0;

  bool blows_up() const {
    const uint64_t scaled = built > UINT64_MAX / kBlowUpFactor ? UINT64_MAX : built * kBlowUpFactor;
    return flat > saturating_add(scaled, kBlowUpFloor);
  }
};

// Per node: its flat width, and the growth merging can bring below it, summed
// as over a tree (shared nodes counted once per path, saturating). The flat
// size of a root's DAG is at most its built size plus its growth, so a root
// whose growth is under the floor cannot blow up and needs no walk of its
// own: many partials sharing one large part then cost one walk, not one each.
struct Widths {
  uint64_t width = 0;
  uint64_t growth = 0;
};

class FlatWidth {
 public:
  using Result = Widths;
  struct Frame {
    NodeKind kind;
    ChildList children;
    size_t next;
    Widths w;
  };

  explicit FlatWidth(const ExprPool& pool) : pool_(pool) {}

  // Over every node walked so far: the DAG as built, and the flattened size
  // as if every node survived (an upper bound of the true one).
  const FormSize& walked() const { return walked_; }

  WalkStep<Widths> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.kind = n.kind();
    f.children = ChildList(n);
    f.next = 0;
    f.w = Widths{};
    return advance(f);
  }
  WalkStep<Widths> resume(Frame& f, Widths& child) {
    const NodeKind ck = pool_.node(f.children[f.next - 1]).kind();
    f.w.width = saturating_add(f.w.width, merges_into(f.kind, ck) ? child.width : 1);
    f.w.growth = saturating_add(f.w.growth, child.growth);
    return advance(f);
  }

 private:
  WalkStep<Widths> advance(Frame& f) {
    if (f.next < f.children.size()) return WalkStep<Widths>::visit(f.children[f.next++]);
    walked_.built = saturating_add(walked_.built, 1 + f.children.size());
    walked_.flat = saturating_add(walked_.flat, 1 + f.w.width);
    // A merged child brings its width in place of one operand.
    if (f.w.width > f.children.size()) f.w.growth = saturating_add(f.w.growth, f.w.width - f.children.size());
    return WalkStep<Widths>::finish(f.w);
  }

  const ExprPool& pool_;
  FormSize walked_;
};

class FlatSizer {
 public:
  FlatSizer(const ExprPool& pool, Budget* budget) : pool_(pool), budget_(budget), memo_(widths_), visitor_(pool) {}

  // A bound above the flattened size of everything below the roots, from
  // one walk: when it does not blow up, neither does any root.
  FormSize bound(const std::vector<ExprId>& roots) {
    for (ExprId r : roots) widths(r);
    return visitor_.walked();
  }

  // Whether the root's flattened form may blow up: false is certain, at the
  // cost of the memoised widths only.
  bool may_blow_up(ExprId root) { return widths(root).growth > kBlowUpFloor; }

  FormSize measure(const std::vector<ExprId>& roots) {
    std::unordered_set<ExprId> seen;
    std::unordered_set<ExprId> survivors(roots.begin(), roots.end());
    std::vector<ExprId> stack(roots.begin(), roots.end());
    std::vector<ExprId> reached;
    while (!stack.empty()) {
      const ExprId id = stack.back();
      stack.pop_back();
      if (!seen.insert(id).second) continue;
      charge(budget_);
      reached.push_back(id);
      const ExprNode& n = pool_.node(id);
      const ChildList children(n);
      for (size_t i = 0; i < children.size(); ++i) {
        const ExprId c = children[i];
        if (!merges_into(n.kind(), pool_.node(c).kind())) survivors.insert(c);
        stack.push_back(c);
      }
    }
    FormSize size;
    for (ExprId id : reached) {
      size.built = saturating_add(size.built, 1 + ChildList(pool_.node(id)).size());
      if (survivors.count(id) != 0) size.flat = saturating_add(size.flat, 1 + widths(id).width);
    }
    return size;
  }

 private:
  Widths widths(ExprId id) { return walk(visitor_, memo_, WalkKey{id}, budget_); }

  const ExprPool& pool_;
  Budget* budget_;
  std::unordered_map<ExprId, Widths> widths_;
  IdMemo<Widths> memo_;
  FlatWidth visitor_;
};

// Per variable, the adjoint as swept, or symbolic differentiation's nested
// form where the adjoint would flatten to a size quadratic in the depth
// (chains such as e ← sin(e)/3 + x: every level's adjoint is a product of
// all the factors above it). Differentiation's form is taken only when it
// is the smaller one flattened. One walk bounds all adjoints first, so
// gradients that do not blow up pay one linear pass; after it only the
// adjoints that may blow up are walked each.
void keep_shared_products(ExprId expr, const std::vector<ExprId>& vars, std::vector<ExprId>& raw, ExprPool& pool,
                          Budget* budget) {
  FlatSizer sizer(pool, budget);
  if (!sizer.bound(raw).blows_up()) return;
  std::unordered_map<ExprId, ExprId> nested;  // a variable listed twice is derived once
  for (size_t i = 0; i < vars.size(); ++i) {
    if (!sizer.may_blow_up(raw[i])) continue;
    const FormSize swept = sizer.measure({raw[i]});
    if (!swept.blows_up()) continue;
    auto it = nested.find(vars[i]);
    if (it == nested.end()) it = nested.emplace(vars[i], derive_unsimplified(expr, vars[i], pool, budget)).first;
    if (sizer.measure({it->second}).flat < swept.flat) raw[i] = it->second;
  }
}

class Sweep {
 public:
  Sweep(ExprPool& pool, const std::vector<ExprId>& vars, const std::unordered_map<ExprId, bool>& depends,
        Budget* budget)
      : pool_(pool), vars_(vars), depends_(depends), budget_(budget), one_(pool.integer_i64(1)) {}

  // The adjoint of a node: the sum of the contributions it received (all of
  // them, once its parents are swept); absent when it received none.
  std::optional<ExprId> adjoint(ExprId node) {
    auto it = contributions_.find(node);
    if (it == contributions_.end()) return std::nullopt;
    return it->second.size() == 1 ? it->second[0] : pool_.add(it->second);
  }
  void seed(ExprId root) { contributions_[root].push_back(one_); }

  void pass_on(ExprId id, ExprId a) {
    const ExprNode& n = pool_.node(id);
    if (n.kind() <= NodeKind::Float) return;  // symbols and numbers pass nothing on
    if (!sweeps_through(pool_, id, n)) return symbolic(id, a);
    switch (n.kind()) {
      case NodeKind::Add:
        for (ExprId t : n.as<AddNode>().terms) accumulate(t, a);
        return;
      case NodeKind::Mul: {
        const auto& f = n.as<MulNode>().factors;
        std::vector<ExprId> others;
        for (size_t i = 0; i < f.size(); ++i) {
          if (!depends(f[i])) continue;
          others.clear();
          for (size_t j = 0; j < f.size(); ++j) {
            if (j != i) others.push_back(f[j]);
          }
          const ExprId rest = others.empty() ? pool_.integer_i64(1) : others.size() == 1 ? others[0] : pool_.mul(others);
          accumulate(f[i], times(a, rest));
        }
        return;
      }
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        if (!depends(p.base)) {
          // A numeric exponent holds no variable: nothing to pass on.
          return;
        }
        // a·q·b^(q − 1), with b^1 written b.
        const BigRat q = *rational_value(pool_, p.exponent);
        const BigRat lower = q - BigRat::from_i64(1);
        const ExprId power = lower == int64_t{1} ? p.base : pool_.pow(p.base, rational_to_expr(pool_, lower));
        accumulate(p.base, times(a, pool_.mul({p.exponent, power})));
        return;
      }
      case NodeKind::Func: return call(id, n.as<FuncNode>(), a);
      default: return;
    }
  }

 private:
  bool depends(ExprId id) const {
    auto it = depends_.find(id);
    return it != depends_.end() && it->second;
  }

  void accumulate(ExprId node, ExprId c) {
    if (depends(node)) contributions_[node].push_back(c);
  }
  // a·rest without the factor 1 that every adjoint of a top-level term is.
  ExprId times(ExprId a, ExprId rest) { return a == one_ ? rest : pool_.mul({a, rest}); }

  // Each argument receives the adjoint times the row's partial in it.
  void call(ExprId id, const FuncNode& fn, ExprId a) {
    const PrimitiveRow* row = builtin_row(pool_.function_head(id));
    std::optional<PartialList> parts;
    if (row != nullptr && row->partials != nullptr) {
      NeededArguments needed;
      for (size_t i = 0; i < fn.args.size(); ++i) {
        if (depends(fn.args[i])) needed.add(i);
      }
      parts = row->partials(fn.args, needed, pool_);
    }
    if (!parts) return symbolic(id, a);
    for (const Partial& p : parts->items()) accumulate(fn.args[p.arg], times(a, partial_product(p, pool_)));
  }

  // A node the sweep cannot pass through: its derivative with respect to
  // each requested variable it holds goes straight to that variable.
  void symbolic(ExprId id, ExprId a) {
    const std::set<ExprId> symbols = free_symbols(pool_, id, budget_);
    std::unordered_set<ExprId> seen;
    for (ExprId v : vars_) {
      if (symbols.count(v) == 0 || !seen.insert(v).second) continue;
      contributions_[v].push_back(times(a, derive_unsimplified(id, v, pool_, budget_)));
    }
  }

  ExprPool& pool_;
  const std::vector<ExprId>& vars_;
  const std::unordered_map<ExprId, bool>& depends_;
  Budget* budget_;
  ExprId one_;
  // Collected per node and summed once, so an adjoint is one flat sum rather
  // than a chain of two-term sums the simplifier would have to flatten.
  std::unordered_map<ExprId, std::vector<ExprId>> contributions_;
};

}  // namespace

std::vector<ExprId> grad(ExprId expr, const std::vector<ExprId>& vars, ExprPool& pool, Budget* budget) {
  if (vars.empty()) return {};
  for (ExprId v : vars) require_commutative_variable(pool, v);
  const std::unordered_set<ExprId> requested(vars.begin(), vars.end());
  std::vector<ExprId> order;
  std::unordered_map<ExprId, bool> depends;
  {
    IdMemo<bool> memo(depends);
    Order visitor(pool, requested, order);
    walk(visitor, memo, WalkKey{expr}, budget);
  }
  Sweep sweep(pool, vars, depends, budget);
  if (depends[expr]) sweep.seed(expr);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::optional<ExprId> a = sweep.adjoint(*it);
    if (!a) continue;
    charge(budget);
    sweep.pass_on(*it, *a);
  }
  std::vector<ExprId> raw;
  raw.reserve(vars.size());
  for (ExprId v : vars) raw.push_back(sweep.adjoint(v).value_or(pool.integer_i64(0)));
  keep_shared_products(expr, vars, raw, pool, budget);
  std::vector<DerivedResult> simplified = simplify_system(raw, pool, budget);
  std::vector<ExprId> out;
  out.reserve(vars.size());
  for (const DerivedResult& r : simplified) out.push_back(r.value);
  return out;
}

}  // namespace quorvane
