/*
 * Finds rewrites that hold under given assumptions by merging nodes in two union-find maps over
 * the same ids, then reads the simplified term back out. Each round of colored_simplify tries the
 * rules on a snapshot of the known nodes, closes the layers under congruence and extracts a term,
 * whose nodes feed the next round. The extracted term follows the root of each class, so the
 * direction in which a merge links two roots decides which form comes out. Any merge in the base
 * map must also reach the colored one, which has to stay the coarser of the two.
 */
#include "core/simplify/colored_egraph.hpp"

#include <algorithm>
#include <string>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/reachable.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// Reaching either cap is no error: the merges made so far stand and extraction goes on from them.
constexpr int kMaxIterations = 32;
constexpr int kMaxRebuildPasses = 16;

// Hash set order is unspecified, so sorting a copy fixes the order of merges and logged steps.
std::vector<ExprId> sorted_members(const std::unordered_set<ExprId>& nodes) {
  std::vector<ExprId> list(nodes.begin(), nodes.end());
  std::sort(list.begin(), list.end());
  return list;
}

// The kinds extraction returns as they are, having no operands to rebuild.
bool is_leaf(NodeKind kind) {
  return kind == NodeKind::Symbol || kind == NodeKind::Integer || kind == NodeKind::Rational ||
         kind == NodeKind::Float;
}

// What makes two nodes congruent besides their operands' classes: the kind,
// and a call's name. Symbols and integers are hash-consed, so equal ones are
// one node already; the other kinds are never congruent.
bool takes_part_in_congruence(NodeKind kind) {
  return kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow || kind == NodeKind::Func;
}

// Whether the assumption `a` is enough for `required`; the argument order matters. NonZero(x)
// follows from Positive(x), but not the reverse. The kinds are compared before the domains, so an
// InDomain condition is met only by an InDomain assumption.
bool entails(const SideCondition& required, const SideCondition& a) {
  if (a.expr != required.expr) return false;
  switch (required.kind) {
    case SideConditionKind::Positive:
      return a.kind == SideConditionKind::Positive;
    case SideConditionKind::NonZero:
      return a.kind == SideConditionKind::NonZero || a.kind == SideConditionKind::Positive;
    case SideConditionKind::InDomain:
      break;
  }
  if (a.kind != SideConditionKind::InDomain) return false;
  switch (required.domain) {
    case Domain::Real:
      return a.domain != Domain::Complex;
    case Domain::NonNegative:
    case Domain::NonZero:
      // A positive value is both nonnegative and nonzero, so the stronger domain meets either
      // requirement.
      return a.domain == required.domain || a.domain == Domain::Positive;
    default:
      return a.domain == required.domain;
  }
}

}  // namespace

// Two passes: the first finds the root, the second relinks the path. With 5 -> 3 -> 1, a find of 5
// returns 1 and leaves 5 -> 1 and 3 -> 1. An id without an entry is returned without adding one.
ExprId union_find_find(UnionFindMap& parents, ExprId id) {
  ExprId root = id;
  for (auto it = parents.find(root); it != parents.end() && it->second != root; it = parents.find(root)) {
    root = it->second;
  }
  for (ExprId cur = id; cur != root;) {
    // Cannot miss: the first loop went through an entry for each id short of the root.
    auto it = parents.find(cur);
    ExprId next = it->second;
    it->second = root;
    cur = next;
  }
  return root;
}

std::optional<ExprId> unary_call_argument(std::string_view name, ExprId id, const ExprPool& pool) {
  return unary_call_arg(pool, id, name);
}

std::optional<ConditionalRewrite> sqrt_of_square_positive(ExprId id, ExprPool& pool) {
  auto arg = unary_call_argument("sqrt", id, pool);
  if (!arg || pool.kind(*arg) != NodeKind::Pow) return std::nullopt;
  const auto& p = pool.node(*arg).as<PowNode>();
  // An exponent too large for a word gives an empty optional, which compares unequal to 2, so the
  // rule declines.
  if (pool.kind(p.exponent) != NodeKind::Integer || as_i64(pool, p.exponent) != 2) return std::nullopt;
  return ConditionalRewrite{p.base, {SideCondition::positive(p.base)}};
}

std::optional<ConditionalRewrite> log_of_product_positive(ExprId id, ExprPool& pool) {
  auto arg = unary_call_argument("log", id, pool);
  if (!arg || pool.kind(*arg) != NodeKind::Mul) return std::nullopt;
  // Copied because the loop interns new nodes in the pool while it reads the factors.
  const std::vector<ExprId> factors = pool.node(*arg).as<MulNode>().factors;
  if (factors.size() < 2) return std::nullopt;
  std::vector<ExprId> logs;
  std::vector<SideCondition> required;
  for (ExprId f : factors) {
    // Interned before the caller checks the conditions, so a refused rewrite still leaves these
    // calls in the pool.
    logs.push_back(pool.func("log", {f}));
    required.push_back(SideCondition::positive(f));
  }
  return ConditionalRewrite{pool.add(std::move(logs)), std::move(required)};
}

std::optional<ConditionalRewrite> exp_of_log_conditional(ExprId id, ExprPool& pool) {
  auto inner = unary_call_argument("exp", id, pool);
  if (!inner) return std::nullopt;
  auto v = unary_call_argument("log", *inner, pool);
  if (!v) return std::nullopt;
  // The empty condition list sends this rewrite to both layers in colored_simplify.
  return ConditionalRewrite{*v, {}};
}

const std::vector<DomainConditionalRule>& domain_conditional_rules() {
  static const std::vector<DomainConditionalRule> kRules = {
      {"sqrt_of_square_positive", sqrt_of_square_positive},
      {"log_of_product_positive", log_of_product_positive},
      {"exp_of_log", exp_of_log_conditional},
  };
  return kRules;
}

// Different assumptions may meet different requirements; an empty `required` is entailed by
// anything.
bool conditions_entailed(const std::vector<SideCondition>& required, const std::vector<SideCondition>& assumptions) {
  return std::all_of(required.begin(), required.end(), [&](const SideCondition& r) {
    return std::any_of(assumptions.begin(), assumptions.end(), [&](const SideCondition& a) { return entails(r, a); });
  });
}

ColoredEGraph::ColoredEGraph(ExprId root, const ExprPool& pool, std::vector<SideCondition> assumptions_in)
    : assumptions(std::move(assumptions_in)) {
  add_term(root, pool, nodes);
  // Nodes added in later rounds get no entry here; union_find_find treats them as their own roots.
  for (ExprId id : nodes) {
    base.emplace(id, id);
    colored.emplace(id, id);
  }
}

void ColoredEGraph::add_term(ExprId id, const ExprPool& pool, std::unordered_set<ExprId>& nodes) {
  add_reachable(id, pool, nodes, /*enter_root_sum=*/false);
}

UnionFindMap* ColoredEGraph::layer_map(ColorLayer layer) {
  switch (layer) {
    case ColorLayer::Base:
      return &base;
    case ColorLayer::Colored:
      return &colored;
  }
  return nullptr;
}

ExprId ColoredEGraph::find_in(ExprId id, ColorLayer layer) {
  UnionFindMap* map = layer_map(layer);
  return map == nullptr ? id : union_find_find(*map, id);
}

bool ColoredEGraph::equivalent(ColorLayer layer, ExprId a, ExprId b) { return find_in(a, layer) == find_in(b, layer); }

void ColoredEGraph::union_both(ExprId a, ExprId b) {
  ExprId ra = union_find_find(base, a), rb = union_find_find(base, b);
  if (ra != rb) base[rb] = ra;
  // Done even when the base roots already agree, since the colored map has roots of its own.
  union_colored(a, b);
}

void ColoredEGraph::union_colored(ExprId a, ExprId b) {
  ExprId ra = union_find_find(colored, a), rb = union_find_find(colored, b);
  if (ra != rb) colored[rb] = ra;
}

void ColoredEGraph::merge_congruent(ExprId a, ExprId b, ColorLayer layer) {
  // The class of the larger id goes under the class of the smaller.
  const ExprId lo = std::min(a, b), hi = std::max(a, b);
  // A base congruence falls through to the colored merge below; a colored one must not touch the
  // base map, where it need not hold.
  if (layer == ColorLayer::Base) {
    ExprId rl = union_find_find(base, lo), rh = union_find_find(base, hi);
    if (rl != rh) base[rh] = rl;
  }
  ExprId rl = union_find_find(colored, lo), rh = union_find_find(colored, hi);
  if (rl != rh) colored[rh] = rl;
}

// Nodes with equal keys are congruent. If x and y share the root x, f(x) and f(y) both get the key
// of kind, name f and root x, and are merged. A merge can change the keys of nodes already
// visited, so passes repeat until one merges nothing.
bool ColoredEGraph::rebuild(const ExprPool& pool, ColorLayer layer) {
  if (layer_map(layer) == nullptr) return false;
  bool merged_any = false;
  const std::vector<ExprId> list = sorted_members(nodes);
  std::unordered_map<std::string, ExprId> signatures;
  std::string key;
  for (int pass = 0; pass < kMaxRebuildPasses; ++pass) {
    bool changed = false;
    signatures.clear();
    for (ExprId a : list) {
      const ExprNode& n = pool.node(a);
      if (!takes_part_in_congruence(n.kind())) continue;
      key.assign(1, static_cast<char>(n.kind()));
      if (n.kind() == NodeKind::Func) {
        key += n.as<FuncNode>().name;
        // Marks where the name ends and the raw id bytes begin.
        key += '\0';
      }
      ChildList(n).for_each([&](ExprId c, ChildRole) {
        // Operands go in stored order and at fixed width, so a key also tells their number and
        // order apart.
        const ExprId r = find_in(c, layer);
        key.append(reinterpret_cast<const char*>(&r), sizeof r);
      });
      auto [it, fresh] = signatures.try_emplace(key, a);
      // Pairs already in one class must not count as a change, or the passes would run to the cap.
      if (fresh || find_in(it->second, layer) == find_in(a, layer)) continue;
      merge_congruent(a, it->second, layer);
      changed = merged_any = true;
    }
    if (!changed) break;
  }
  return merged_any;
}

ExprId ColoredEGraph::extract_with(ExprId id, ExprPool& pool, ColorLayer layer,
                                   std::unordered_set<ExprId>& in_progress) {
  // A walk over the representatives: every node met stands for its class's
  // root, rebuilt from the terms of its operands' classes. The memo is by
  // representative (the walk itself keeps none), so a class is built once.
  class Extractor : public RebuildVisitor<Extractor> {
   public:
    Extractor(ColoredEGraph& g, ExprPool& pool, ColorLayer layer, std::unordered_set<ExprId>& in_progress)
        : g_(g), pool_(pool), layer_(layer), in_progress_(in_progress) {}

    WalkStep<ExprId> enter(Frame& f, WalkKey key) {
      const ExprId w = g_.find_in(key.id, layer_);
      if (auto m = built_.find(w); m != built_.end()) return WalkStep<ExprId>::finish(m->second);
      // A class can contain itself through its operands; stopping at one in progress is what ends
      // the walk.
      if (in_progress_.count(w) != 0 || is_leaf(pool_.kind(w))) return WalkStep<ExprId>::finish(w);
      in_progress_.insert(w);
      // Opened on the representative, not the id asked for, so finish_node files the term under
      // its class.
      f.start(pool_, w);
      return advance(f);
    }
    ExprId finish_node(Frame& f) {
      const ExprId term = f.rebuilt(pool_);
      in_progress_.erase(f.id);
      built_.emplace(f.id, term);
      return term;
    }

   private:
    ColoredEGraph& g_;
    ExprPool& pool_;
    ColorLayer layer_;
    std::unordered_set<ExprId>& in_progress_;
    std::unordered_map<ExprId, ExprId> built_;
  };
  Extractor extractor(*this, pool, layer, in_progress);
  NoMemo<ExprId> no_memo;
  return walk(extractor, no_memo, WalkKey(id));
}

ExprId ColoredEGraph::extract(ExprId id, ExprPool& pool, ColorLayer layer) {
  // Fresh for each call, as is the extractor's memo: merges between rounds would make earlier
  // terms stale.
  std::unordered_set<ExprId> in_progress;
  return extract_with(id, pool, layer, in_progress);
}

DerivedResult colored_simplify(ExprId expr, ExprPool& pool, const std::vector<SideCondition>& assumptions) {
  ColoredEGraph g(expr, pool, assumptions);
  const bool conditional = !g.assumptions.empty();
  const ColorLayer layer = conditional ? ColorLayer::Colored : ColorLayer::Base;
  DerivationLog log;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    bool changed = false;
    // Nodes the rules create in this round are not visited in it; they enter the set only through
    // the term extracted below.
    for (ExprId o : sorted_members(g.nodes)) {
      for (const DomainConditionalRule& rule : domain_conditional_rules()) {
        std::optional<ConditionalRewrite> r = rule.apply(o, pool);
        if (!r) continue;
        const ExprId n = r->result;
        if (r->required.empty()) {
          const ExprId bo = union_find_find(g.base, o), bn = union_find_find(g.base, n);
          // Already equal means no step and no change, which lets the loop come to rest.
          if (bo == bn) continue;
          // Links the old form under the new, unlike union_both: after exp(log x) -> x, the root
          // is x, and extraction yields x.
          g.base[bo] = bn;
          const ExprId co = union_find_find(g.colored, o), cn = union_find_find(g.colored, n);
          if (co != cn) g.colored[co] = cn;
        } else {
          // With no assumptions only the unconditional rule can merge.
          if (!conditional || !conditions_entailed(r->required, g.assumptions)) continue;
          const ExprId co = union_find_find(g.colored, o), cn = union_find_find(g.colored, n);
          if (co == cn) continue;
          g.colored[co] = cn;
        }
        log.push(DerivationStep{std::move(r->required), rule.name, o, n});
        changed = true;
      }
    }
    // Base first: its merges also go into the colored map, so the colored closure starts with
    // them.
    g.rebuild(pool, ColorLayer::Base);
    if (conditional) g.rebuild(pool, ColorLayer::Colored);
    if (!changed) break;
    // Rules match a node's own operands, not their classes. For log(sqrt(x^2)·y) with x and y
    // positive, the first round merges sqrt(x^2) with x only, as nothing is assumed about
    // sqrt(x^2) itself; the extracted log(x·y) then gives the log rule conditions that are met.
    ColoredEGraph::add_term(g.extract(expr, pool, layer), pool, g.nodes);
  }
  const ExprId result = g.extract(expr, pool, layer);
  if (result != expr && log.empty()) log.push(DerivationStep{{}, "colored_rebuild", expr, result});
  return DerivedResult{std::move(log), result};
}

DerivedResult colored_pass(ExprId expr, ExprPool& pool, const std::vector<SideCondition>& assumptions) {
  // Skips the unconditional rule too: exp(log v) stays here, though a direct call of
  // colored_simplify would rewrite it.
  if (assumptions.empty()) return DerivedResult{DerivationLog{}, expr};
  return colored_simplify(expr, pool, assumptions);
}

void finish_with_colored_pass(DerivedResult& result, ExprPool& pool, const std::vector<SideCondition>& assumptions) {
  if (assumptions.empty()) return;
  // Starts from the value already reached, so the appended steps follow on from those in the log.
  DerivedResult colored = colored_simplify(result.value, pool, assumptions);
  result.log.extend(std::move(colored.log));
  result.value = colored.value;
}

}  // namespace quorvane
