#include "core/logic/satisfiable.hpp"

#include <algorithm>
#include <map>

#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// The tighter of two bounds; `lower` picks the larger value.
void tighten(std::optional<Bound>& mine, const std::optional<Bound>& theirs, bool lower) {
  if (!theirs.has_value()) return;
  if (!mine.has_value()) {
    mine = theirs;
    return;
  }
  const auto order = theirs->value <=> mine->value;
  if (order == 0) {
    mine->strict = mine->strict || theirs->strict;
  } else if ((order > 0) == lower) {
    mine = theirs;
  }
}

// Binding environments of the search: environment 0 binds nothing; each
// other one adds one variable in a scope of its own (its own number) to its
// parent. Lookups are remembered for every environment they pass, so a chain
// of n nested binders costs O(n) over all its atoms, not O(n) per atom.
class Scopes {
 public:
  uint32_t scope_of(uint32_t env, ExprId symbol) {
    std::vector<uint32_t> passed;
    uint32_t found = 0;
    for (uint32_t e = env; e != 0; e = envs_[e].parent) {
      if (envs_[e].var == symbol) {
        found = e;
        break;
      }
      if (auto it = known_.find({e, symbol}); it != known_.end()) {
        found = it->second;
        break;
      }
      passed.push_back(e);
    }
    for (uint32_t e : passed) known_.emplace(std::pair{e, symbol}, found);
    return found;
  }
  // The environment inside Exists node `node` entered from `env`.
  uint32_t enter(uint32_t node, uint32_t env, ExprId var) {
    auto [it, fresh] = inner_.try_emplace({node, env}, 0);
    if (fresh) {
      it->second = static_cast<uint32_t>(envs_.size());
      envs_.push_back({env, var});
    }
    return it->second;
  }

 private:
  struct Env {
    uint32_t parent;
    ExprId var;
  };
  std::vector<Env> envs_{{0, 0}};
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> inner_;
  std::map<std::pair<uint32_t, ExprId>, uint32_t> known_;
};

// One relation between a Symbol and a rational number, as a constraint.
SearchStatus atom_constraint(const ExprPool& pool, PredicateKind relation, std::span<const ExprId> args,
                             Scopes& scopes, uint32_t env) {
  if (relation == PredicateKind::True) return SearchStatus::of({});
  if (relation == PredicateKind::False) return SearchStatus::unsat();
  if (!is_relation(relation) || args.size() != 2) return SearchStatus::unsupported();
  bool symbol_left;
  ExprId symbol;
  std::optional<BigRat> c;
  if (is_symbol(pool, args[0]) && (c = rational_value(pool, args[1]))) {
    symbol_left = true;
    symbol = args[0];
  } else if ((c = rational_value(pool, args[0])) && is_symbol(pool, args[1])) {
    symbol_left = false;
    symbol = args[1];
  } else {
    return SearchStatus::unsupported();
  }
  // A relation with the symbol on the right reads as its mirror: c < x is x > c.
  PredicateKind r = relation;
  if (!symbol_left) {
    switch (relation) {
      case PredicateKind::Lt: r = PredicateKind::Gt; break;
      case PredicateKind::Le: r = PredicateKind::Ge; break;
      case PredicateKind::Gt: r = PredicateKind::Lt; break;
      case PredicateKind::Ge: r = PredicateKind::Le; break;
      default: return SearchStatus::unsupported();  // c = x and c != x
    }
  }
  IntervalConstraint ic;
  switch (r) {
    case PredicateKind::Lt: ic.upper = Bound{*c, true}; break;
    case PredicateKind::Le: ic.upper = Bound{*c, false}; break;
    case PredicateKind::Gt: ic.lower = Bound{*c, true}; break;
    case PredicateKind::Ge: ic.lower = Bound{*c, false}; break;
    case PredicateKind::Eq:
      ic.lower = Bound{*c, false};
      ic.upper = Bound{*c, false};
      break;
    default: return SearchStatus::unsupported();  // x != c
  }
  if (interval_is_empty(ic)) return SearchStatus::unsat();
  ConstraintMap m;
  m.emplace(ScopedSymbol{symbol, scopes.scope_of(env, symbol)}, std::move(ic));
  return SearchStatus::of(std::move(m));
}

// The value chosen inside one interval; absent for a combination the
// fragment does not pick from.
std::optional<BigRat> pick_value(const IntervalConstraint& c) {
  const BigRat eps(BigInt(1), BigInt(10000));
  if (!c.lower && !c.upper) return BigRat();
  if (!c.lower) return c.upper->strict ? c.upper->value - eps : c.upper->value;
  if (!c.upper) return c.lower->strict ? c.lower->value + eps : c.lower->value;
  const auto order = c.lower->value <=> c.upper->value;
  if (order < 0) return (c.lower->value + c.upper->value) * BigRat(BigInt(1), BigInt(2));
  if (order == 0 && !c.lower->strict && !c.upper->strict) return c.lower->value;
  return std::nullopt;
}

// a AND b: a side without disjunct answers for both (the left first);
// otherwise every pair of disjuncts merged, left-major.
SearchStatus conjunction(SearchStatus a, SearchStatus b, Budget* budget) {
  if (a.alternatives.empty()) return a;
  if (b.alternatives.empty()) return b;
  SearchStatus out;
  // (A or Ua) and (B or Ub): a part outside the fragment remains when either
  // side has one, since the other side has disjuncts.
  out.unsupported_rest = a.unsupported_rest || b.unsupported_rest;
  size_t attempts = 0;
  for (size_t i = 0; i < a.alternatives.size(); ++i) {
    for (size_t j = 0; j < b.alternatives.size(); ++j) {
      charge(budget);
      if (out.alternatives.size() == kMaxSearchAlternatives || ++attempts > kMaxSearchMerges) {
        out.unsupported_rest = true;
        return out;
      }
      // The smaller map is merged into the larger (the intersection does not
      // depend on the order), which is moved once no later pair reads it:
      // a chain of conjunctions then costs what its atoms do, not the square.
      ConstraintMap& ma = a.alternatives[i];
      ConstraintMap& mb = b.alternatives[j];
      const bool last_read_of_a = j + 1 == b.alternatives.size();
      const bool last_read_of_b = i + 1 == a.alternatives.size();
      std::optional<ConstraintMap> m =
          mb.size() > ma.size() ? merge_constraints(last_read_of_b ? std::move(mb) : mb, ma)
                                : merge_constraints(last_read_of_a ? std::move(ma) : ma, mb);
      if (m) out.alternatives.push_back(std::move(*m));
    }
  }
  return out;
}

}  // namespace

bool interval_is_empty(const IntervalConstraint& c) {
  if (!c.lower || !c.upper) return false;
  const auto order = c.lower->value <=> c.upper->value;
  return order > 0 || (order == 0 && (c.lower->strict || c.upper->strict));
}

std::optional<ConstraintMap> merge_constraints(ConstraintMap a, const ConstraintMap& b) {
  for (const auto& [key, theirs] : b) {
    auto [it, fresh] = a.try_emplace(key, theirs);
    if (fresh) continue;
    IntervalConstraint& mine = it->second;
    tighten(mine.lower, theirs.lower, true);
    tighten(mine.upper, theirs.upper, false);
    if (interval_is_empty(mine)) return std::nullopt;
  }
  return a;
}

SearchStatus bound_constraints(const Formula& formula, const ExprPool& pool, Budget* budget) {
  // The (node, environment) pairs the search reads, found from the root down;
  // `uses` counts the readers of each, so the last one takes its status
  // instead of copying it.
  struct Pair {
    Formula::Index node;
    uint32_t env;
    uint32_t uses = 0;
    SearchStatus status;
  };
  Scopes scopes;
  std::vector<Pair> pairs;
  std::map<std::pair<Formula::Index, uint32_t>, size_t> slot;
  auto visit = [&](Formula::Index node, uint32_t env) -> size_t {
    auto [it, fresh] = slot.try_emplace({node, env}, pairs.size());
    if (fresh) pairs.push_back({node, env, 0, {}});
    ++pairs[it->second].uses;
    return it->second;
  };
  std::vector<std::vector<size_t>> children;  // the child pairs of each pair
  visit(formula.root(), 0);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const Formula::Index node = pairs[k].node;
    const uint32_t env = pairs[k].env;
    const Formula::Node& n = formula.node(node);
    std::vector<size_t> kids;
    switch (n.kind) {
      case FormulaKind::And:
      case FormulaKind::Or:
        kids.push_back(visit(n.first, env));
        kids.push_back(visit(n.second, env));
        break;
      case FormulaKind::Exists:
        kids.push_back(visit(n.first, is_symbol(pool, n.var) ? scopes.enter(node, env, n.var) : env));
        break;
      default: break;  // a Not reads its atom itself; Forall is refused unread
    }
    children.resize(pairs.size());
    children[k] = std::move(kids);
  }
  children.resize(pairs.size());

  // Children come before parents in the formula's array, so ascending node
  // order is a bottom-up order of the pairs.
  std::vector<size_t> order(pairs.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pairs[a].node < pairs[b].node; });
  auto take = [&](size_t k) -> SearchStatus {
    Pair& p = pairs[k];
    return --p.uses == 0 ? std::move(p.status) : p.status;
  };
  for (size_t k : order) {
    charge(budget);
    const Formula::Node& n = formula.node(pairs[k].node);
    const uint32_t env = pairs[k].env;
    SearchStatus s;
    switch (n.kind) {
      case FormulaKind::True: s = SearchStatus::of({}); break;
      case FormulaKind::False: s = SearchStatus::unsat(); break;
      case FormulaKind::Forall: s = SearchStatus::unsupported(); break;
      case FormulaKind::Atom:
        s = atom_constraint(pool, n.relation, formula.atom_args(pairs[k].node), scopes, env);
        break;
      case FormulaKind::Not: {
        const Formula::Node& g = formula.node(n.first);
        if (g.kind != FormulaKind::Atom || !is_relation(g.relation)) {
          s = SearchStatus::unsupported();
        } else {
          s = atom_constraint(pool, negated_relation(g.relation), formula.atom_args(n.first), scopes, env);
        }
        break;
      }
      case FormulaKind::Exists: s = take(children[k][0]); break;
      case FormulaKind::And: s = conjunction(take(children[k][0]), take(children[k][1]), budget); break;
      case FormulaKind::Or: {
        s = take(children[k][0]);
        SearchStatus b = take(children[k][1]);
        for (ConstraintMap& m : b.alternatives) {
          if (s.alternatives.size() == kMaxSearchAlternatives) {
            s.unsupported_rest = true;
            break;
          }
          s.alternatives.push_back(std::move(m));
        }
        s.unsupported_rest = s.unsupported_rest || b.unsupported_rest;
        break;
      }
    }
    pairs[k].status = std::move(s);
  }
  return take(0);
}

SatOutcome satisfiable_formula(const ExprPool& pool, ExprId id, Budget* budget) {
  FormulaReading reading = formula_from_expr(pool, id, budget);
  if (!reading.formula) return {SatOutcome::Kind::Unsupported, {}};
  const Formula f = negation_normal_form(fold_formula_constants(std::move(*reading.formula)));
  SearchStatus s = bound_constraints(f, pool, budget);
  if (s.is_unsat()) return {SatOutcome::Kind::Unsat, {}};
  if (s.is_unsupported()) return {SatOutcome::Kind::Unsupported, {}};

  // Per name: the free entry of lowest id, else the only bound entry, else none.
  struct Choice {
    std::optional<BigRat> free_value;
    std::optional<BigRat> bound_value;
    size_t bound_count = 0;
  };
  std::map<std::string, Choice> by_name;
  for (const auto& [key, interval] : s.alternatives.front()) {
    std::optional<BigRat> v = pick_value(interval);
    std::optional<std::string> name = symbol_name(pool, key.symbol);
    if (!v || !name) return {SatOutcome::Kind::Unsupported, {}};
    Choice& c = by_name[*name];
    if (key.scope == 0) {
      if (!c.free_value) c.free_value = std::move(v);  // the map is ordered by id
    } else {
      ++c.bound_count;
      c.bound_value = std::move(v);
    }
  }
  SatOutcome out{SatOutcome::Kind::Witness, {}};
  for (auto& [name, c] : by_name) {
    if (c.free_value) {
      out.witness.emplace_back(name, c.free_value->to_string());
    } else if (c.bound_count == 1) {
      out.witness.emplace_back(name, c.bound_value->to_string());
    }
  }
  return out;
}

}  // namespace quorvane
