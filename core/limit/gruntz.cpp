#include "core/limit/gruntz.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/algebra/poly_walk.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/limit.hpp"
#include "core/limit/strategies.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/series/series.hpp"
#include "core/simplify/arithmetic_rules.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/rulesets.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kLeadingTermOrder = 8;
constexpr uint32_t kFirstLeadingTermOrder = 3;
// Where ω was replaced by ω^(1/L), a term of order k in the old ω is of
// order k·L in the new: the longer expansion grows with L, up to this.
constexpr uint32_t kMaxLeadingTermOrder = 512;

// Per thread, so that limits computed at once on different threads do not
// use up one another's levels.
thread_local uint32_t t_nesting = 0;

// The inner limits an outermost call has taken, each by its expression,
// variable and the nesting level it was asked at (the level caps what it
// may do, so the same limit asked deeper can end otherwise): its value or
// the LimitError it ended with. A call inside calls (sin(sin(… exp(−x))))
// asks the limit of each argument below it at every level above it; asked
// afresh, each level cost twice the one below it.
struct InnerLimitKey {
  ExprId e;
  ExprId var;
  uint32_t level;
  bool operator==(const InnerLimitKey&) const = default;
};
struct InnerLimitKeyHash {
  size_t operator()(const InnerLimitKey& k) const noexcept {
    return std::hash<uint64_t>{}((uint64_t{k.e} << 32 | k.var) * 31 + k.level);
  }
};
struct InnerLimitMemo {
  const ExprPool* pool;
  std::unordered_map<InnerLimitKey, std::variant<ExprId, std::exception_ptr>, InnerLimitKeyHash> taken;
};
// Set while an outermost gruntz_limit runs (nesting above 0), to its memo.
thread_local InnerLimitMemo* t_memo = nullptr;

// The inner limits: fresh, two-sided, at the pool's plus infinity.
ExprId limit_at_plus_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  auto fresh = [&] { return inner_limit(pool, e, var, pool.pos_infinity(), LimitDirection::TwoSided, budget); };
  if (t_memo == nullptr || t_memo->pool != &pool) return fresh();
  const InnerLimitKey key{e, var, t_nesting};
  if (auto it = t_memo->taken.find(key); it != t_memo->taken.end()) {
    if (const auto* error = std::get_if<std::exception_ptr>(&it->second)) std::rethrow_exception(*error);
    return std::get<ExprId>(it->second);
  }
  try {
    const ExprId v = fresh();
    t_memo->taken.emplace(key, v);
    return v;
  } catch (const LimitError&) {
    t_memo->taken.emplace(key, std::current_exception());
    throw;
  }
}

std::optional<ExprId> try_limit_at_plus_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  try {
    return limit_at_plus_infinity(pool, e, var, budget);
  } catch (const LimitError&) {
    return std::nullopt;
  }
}

RuleList gruntz_rules() {
  RuleList rules = default_rules();
  rules.push_back(std::make_unique<ExpPowRule>());
  rules.push_back(std::make_unique<CollectExpRule>());
  return rules;
}

ExprId gruntz_simplify(ExprPool& pool, ExprId e, Budget* budget) {
  static const RuleList rules = gruntz_rules();
  return simplify_with(e, pool, rules, SimplifyConfig{}, budget).value;
}

// Calls that stay bounded whatever their argument does (the table's column).
bool is_bounded_call(const ExprPool& pool, ExprId call) {
  const PrimitiveRow* row = builtin_row(pool.function_head(call));
  return row != nullptr && row->bounded_on_reals;
}

// A call the comparison of growth reads as exponentials (sqrt; sinh, cosh and
// tanh are rewritten as exponentials before it): its row's exponential_form.
bool compared_as_exponentials(FunctionHead head) {
  const PrimitiveRow* row = builtin_row(head);
  return row != nullptr && row->exponential_form != nullptr;
}

bool tends_to_finite_value(ExprPool& pool, ExprId a, ExprId var, Budget* budget) {
  const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, a, var, budget);
  return l && !is_any_infinity_symbol(pool, *l) && !is_any_neg_infinity(pool, *l);
}

// Appends the exp nodes whose arguments tend to ±∞. Sets `wild` when the
// expression holds what the comparison of growth cannot place below ω: an
// exp whose argument has no limit; a call other than exp, log and those
// with an exponential form (sqrt) whose argument does not tend to a finite
// value (gamma(x), tan(x),
// floor(x) at infinity), except a bounded call (sin x) standing as a factor
// or term of the whole expression, where it never changes which power of ω
// leads (1/cos(x) or exp(x·sin(x)) it would); or a node such as a
// Piecewise in x. The walk stops where it sets `wild`: the expression then
// gives no result, and each check after it is an inner limit spent for
// nothing, one that for a call inside calls (sin(sin(… sin(exp(−x))))) asks
// the same of every call below it again, twice as many inner limits for each
// level of nesting.
void collect_exp_nodes(ExprPool& pool, ExprId root, ExprId var, std::vector<MrvEntry>& out, bool& wild,
                       Budget* budget) {
  Dependence on_var(pool, var, budget);
  // A node met again as a factor needs no second look; met first as one
  // and later elsewhere, it is looked at again under the stricter rule.
  std::unordered_set<uint64_t> seen;
  struct Visit {
    ExprId id;
    bool bounded_ok;
  };
  // Pre-order: children are pushed last first, so they are met in order.
  std::vector<Visit> stack{{root, true}};
  while (!stack.empty() && !wild) {
    const auto [e, bounded_ok] = stack.back();
    stack.pop_back();
    if (!on_var.depends(e)) continue;
    if (!seen.insert(uint64_t{e} * 2 + (bounded_ok ? 1 : 0)).second) continue;
    const ExprNode& node = pool.node(e);
    if (const auto* f = node.get_if<FuncNode>()) {
      const FunctionHead head = pool.function_head(e);
      if (head == FunctionHead::Exp && f->args.size() == 1) {
        const ExprId g = f->args[0];
        const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, g, var, budget);
        const bool listed = std::any_of(out.begin(), out.end(), [&](const MrvEntry& m) { return m.exp_node == e; });
        if (!listed && l && (is_any_infinity_symbol(pool, *l) || is_any_neg_infinity(pool, *l))) out.push_back({e, g});
        if (!l) wild = true;
      } else if (head != FunctionHead::Log && !compared_as_exponentials(head) &&
                 !(bounded_ok && is_bounded_call(pool, e))) {
        for (ExprId a : f->args) {
          if (on_var.depends(a) && !tends_to_finite_value(pool, a, var, budget)) wild = true;
        }
      }
      for (auto it = f->args.rbegin(); it != f->args.rend(); ++it) stack.push_back({*it, false});
    } else if (node.get_if<AddNode>() || node.get_if<MulNode>()) {
      const std::vector<ExprId> kids = children(pool, e);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, bounded_ok});
    } else if (const auto* p = node.get_if<PowNode>()) {
      const std::optional<BigRat> u = rational_value(pool, p->exponent);
      stack.push_back({p->exponent, false});
      stack.push_back({p->base, bounded_ok && u && u->sign() > 0});
    } else if (e != var) {
      wild = true;
    }
  }
}

std::vector<MrvEntry> mrv_retain_undominated(const std::vector<MrvEntry>& entries, const std::vector<bool>& flags) {
  std::vector<MrvEntry> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!flags[i]) out.push_back(entries[i]);
  }
  return out;
}

// The conversion walk's algebra of a sum read as a combination over Q: each
// term its rational factors times the product of the others (its key), like
// keys merged in first-seen order. Only the root sum and products are taken
// apart; powers, calls and nested sums are factors as they stand.
class RationalCombination {
 public:
  struct Value {
    BigRat c = BigRat(BigInt(1));
    std::vector<ExprId> factors;  // a product's factors that are no number
    std::vector<ExprId> keys;     // a sum's keys, first seen first
    std::unordered_map<ExprId, BigRat> coefficients;
  };

  RationalCombination(ExprPool& pool, ExprId root) : pool_(pool), root_(root) {}

  bool is_leaf(ExprId id, const ExprNode& n) const {
    return n.kind() == NodeKind::Pow || (n.kind() == NodeKind::Add && id != root_);
  }
  Value leaf(ExprId id, const ExprNode&) const {
    Value v;
    if (std::optional<BigRat> q = rational_value(pool_, id)) {
      v.c = std::move(*q);
    } else {
      v.factors.push_back(id);
    }
    return v;
  }
  Value zero() const { return {}; }
  Value one() const { return {}; }
  void add_into(Value& acc, Value&& term) const {
    const ExprId key = term.factors.empty()       ? pool_.integer_i32(1)
                       : term.factors.size() == 1 ? term.factors[0]
                                                  : pool_.mul(std::move(term.factors));
    auto [it, fresh] = acc.coefficients.try_emplace(key, BigRat(BigInt(0)));
    if (fresh) acc.keys.push_back(key);
    it->second += term.c;
  }
  void finish_add(Value&) const {}
  void mul_into(Value& acc, const Value& v) const {
    acc.c *= v.c;
    acc.factors.insert(acc.factors.end(), v.factors.begin(), v.factors.end());
  }
  Value pow(const Value&, uint32_t) const { contract_fail("RationalCombination: a power is read whole"); }

 private:
  ExprPool& pool_;
  ExprId root_;
};

// e expanded, with like terms collected over their rational coefficients:
// the default rules collect only integer ones, and log(x)/2 − log(x)/2 in
// a cofactor must be seen to vanish.
ExprId expanded(ExprPool& pool, ExprId e, Budget* budget) {
  const ExprId s = simplify_expanded(e, pool, budget).value;
  const auto* sum = pool.node(s).get_if<AddNode>();
  if (sum == nullptr) return s;
  RationalCombination algebra(pool, s);
  const RationalCombination::Value combination = PolyWalk<RationalCombination>(pool, algebra, budget).run(s);
  if (combination.keys.size() == sum->terms.size()) return s;
  std::vector<ExprId> terms;
  for (ExprId key : combination.keys) {
    const BigRat& c = combination.coefficients.at(key);
    if (c.is_zero()) continue;
    terms.push_back(pool.mul({pool.rational(c.numerator(), c.denominator()), key}));
  }
  if (terms.empty()) return pool.integer_i32(0);
  return simplified(pool, terms.size() == 1 ? terms[0] : pool.add(std::move(terms)), budget);
}

std::optional<std::pair<ExprId, BigRat>> leading_term(ExprPool& pool, ExprId u, ExprId w, Budget* budget,
                                                     uint32_t scale = 1);

// The representative ω with log ω = S, in which the rewritten expression is
// expanded; `scale` is L where ω stands for the old ω^(1/L).
struct Representative {
  ExprId w;
  ExprId s;
  ExprId var;
  uint32_t scale = 1;
};

// log A with A = c·ω^k·(1 + o(1)) is log c + k·S + log(A/(c·ω^k)): the
// logarithm of a sum that holds ω^(-1) (log(ω^(-1) + 1) after x → exp(x))
// has no expansion in ω, its split form has. Only for a coefficient known
// to be positive as the variable tends to infinity (x itself is, one level
// up); any other log stays as it is.
std::optional<ExprId> split_log(ExprPool& pool, ExprId a, const Representative& r, Budget* budget) {
  if (free_of(pool, a, r.w)) return std::nullopt;
  const std::optional<std::pair<ExprId, BigRat>> lead = leading_term(pool, a, r.w, budget, r.scale);
  if (!lead || lead->second.is_zero() || !lead->second.is_integer()) return std::nullopt;
  const ExprId c = lead->first;
  if (sign_at_infinity(pool, c, r.var, budget) != int8_t{1}) return std::nullopt;
  const ExprId k = pool.integer(lead->second.numerator());
  const ExprId rest = expanded(
      pool, pool.mul({a, pool.pow(r.w, pool.integer(-lead->second.numerator())), pool.pow(c, pool.integer_i32(-1))}),
      budget);
  return expanded(pool, pool.add({pool.func("log", {c}), pool.mul({k, r.s}), pool.func("log", {rest})}), budget);
}

ExprId gruntz_substitute(ExprPool& pool, ExprId e, const std::unordered_map<ExprId, ExprId>& map,
                         const Representative& r, Budget* budget) {
  auto whole = [&](ExprId id) -> std::optional<ExprId> {
    if (auto it = map.find(id); it != map.end()) return it->second;
    return kept_whole(pool, id);
  };
  auto finish = [&](RebuildFrame& f) -> ExprId {
    const std::vector<ExprId>& kids = f.new_kids;
    if (f.node->kind() == NodeKind::Pow) {
      const ExprId b = kids[0], t = kids[1];
      if (const auto* inner = pool.node(b).get_if<PowNode>()) {
        const ExprId base = inner->base;
        const ExprId exponent = simplified(pool, pool.mul({inner->exponent, t}), budget);
        return simplified(pool, pool.pow(base, exponent), budget);
      }
      return simplified(pool, pool.pow(b, t), budget);
    }
    if (pool.function_head(f.id) == FunctionHead::Log && kids.size() == 1) {
      if (std::optional<ExprId> split = split_log(pool, kids[0], r, budget)) return *split;
    }
    return simplified(pool, f.rebuilt(pool), budget);
  };
  return rewrite_bottom_up(pool, e, whole, finish, budget);
}

bool has_call_of(const ExprPool& pool, ExprId e, ExprId var, bool exp_too) {
  return search_dag(pool, e, [&](ExprId id, const ExprNode& node) {
    const auto* f = node.get_if<FuncNode>();
    const FunctionHead head = pool.function_head(id);
    const bool sought = f != nullptr && f->args.size() == 1 &&
                        ((exp_too && head == FunctionHead::Exp) || head == FunctionHead::Log) &&
                        !free_of(pool, f->args[0], var);
    return sought ? SearchAnswer::Found : SearchAnswer::Look;
  });
}

// The limit of g at infinity is the limit of g(exp(x)): logarithms of the
// variable drop a level (log(exp(x)) = x) and the variable itself becomes an
// exponential that the comparison of growth sees.
ExprId move_up(ExprPool& pool, ExprId g, ExprId var, Budget* budget) {
  static const RuleList rules = [] {
    RuleList r = gruntz_rules();
    r.push_back(std::make_unique<LogOfExpRule>());
    return r;
  }();
  const ExprId up = substitute(pool, g, {{var, pool.func("exp", {var})}}, budget);
  return simplify_with(up, pool, rules, SimplifyConfig{}, budget).value;
}

// The limit of g(exp(x)), by the whole driver: a polynomial or a rational
// function of x that comes down from log x is the change of variable's
// (3·log x is 3x one level up). No result when the nesting is used up or
// that limit fails.
std::optional<ExprId> limit_one_level_up(ExprPool& pool, ExprId g, ExprId var, Budget* budget) {
  if (t_nesting >= kMaxGruntzNesting) return std::nullopt;
  return try_limit_at_plus_infinity(pool, move_up(pool, g, var, budget), var, budget);
}

// The first coefficient of the expansion in w that is not zero, with its
// exponent: a monomial read off the nodes, else the leading term of the
// series in w (no leading term where the expansion fails). A short expansion
// first: the longer one is asked for only when it vanishes (its coefficients
// may live in a field of constants).
std::optional<std::pair<ExprId, BigRat>> leading_term(ExprPool& pool, ExprId u, ExprId w, Budget* budget,
                                                     uint32_t scale) {
  if (auto m = monomial_in(pool, u, w, budget)) return m;
  const uint32_t longer = std::min<uint64_t>(uint64_t{kLeadingTermOrder} * scale, kMaxLeadingTermOrder);
  std::optional<LeadingTerm> lead;
  try {
    lead = leading_series_term(pool, u, w, pool.integer_i32(0), {kFirstLeadingTermOrder, std::max(longer, kLeadingTermOrder)},
                               budget);
  } catch (const AreaError&) {
    // A SeriesError or a coefficient field's own failure: no leading term.
    return std::nullopt;
  }
  if (!lead) return std::nullopt;
  return std::pair{simplified(pool, lead->coefficient, budget), BigRat(BigInt(lead->exponent), BigInt(1))};
}

// One exp(Y) of the most rapidly varying set as exp(rest)·ω^c.
struct MrvRewrite {
  ExprId exp_node;
  ExprId c;
  std::optional<ExprId> rest;
};

bool holds_other_entry(const ExprPool& pool, const MrvEntry& e, const std::vector<MrvEntry>& mrv) {
  return std::any_of(mrv.begin(), mrv.end(), [&](const MrvEntry& o) {
    return o.exp_node != e.exp_node && !free_of(pool, e.argument, o.exp_node);
  });
}

// ω and S = log ω, taken from an innermost entry (one whose argument holds
// no other entry of the set), so that every other entry's cofactor is
// written in entries already rewritten; ω is that entry itself when its
// argument tends to −∞, else exp(−argument). A set whose entries all hold
// one another (no innermost) falls back to the first entry.
std::optional<Representative> representative(ExprPool& pool, const std::vector<MrvEntry>& mrv, ExprId var,
                                              Budget* budget) {
  const MrvEntry* chosen = &mrv[0];
  for (const MrvEntry& entry : mrv) {
    if (!holds_other_entry(pool, entry, mrv)) {
      chosen = &entry;
      break;
    }
  }
  if (is_any_neg_infinity(pool, limit_at_plus_infinity(pool, chosen->argument, var, budget)))
    return Representative{chosen->exp_node, chosen->argument, var};
  const ExprId s = expanded(pool, pool.mul({pool.integer_i32(-1), chosen->argument}), budget);
  return Representative{simplified(pool, pool.func("exp", {s}), budget), s, var};
}

// Whether exp(S) grows like a power of the variable (S/log x has a finite
// limit). Only an S holding a logarithm can.
bool in_class_of_variable(ExprPool& pool, ExprId s, ExprId var, Budget* budget) {
  if (!has_call_of(pool, s, var, false)) return false;
  const std::optional<ExprId> q =
      try_limit_at_plus_infinity(pool, quotient_simplify(pool, s, pool.func("log", {var}), budget), var, budget);
  return q && !is_any_infinity_symbol(pool, *q) && !is_any_neg_infinity(pool, *q);
}

// Rational powers of ω (exp(x) as ω^(−1/2) when ω = exp(−2x)) have no
// expansion in ω; with ω^(1/L), L the common denominator, all are integers.
void refine_to_integer_powers(ExprPool& pool, Representative& rep, std::vector<MrvRewrite>& rewrites,
                              Budget* budget) {
  BigInt l(1);
  for (const MrvRewrite& rw : rewrites) {
    const std::optional<BigRat> c = rational_value(pool, rw.c);
    if (!c) return;
    l = BigInt::lcm(l, c->denominator());
  }
  if (l == BigInt(1)) return;
  rep.scale = l.fits_u64() && l.to_u64() < kMaxLeadingTermOrder ? static_cast<uint32_t>(l.to_u64())
                                                                 : kMaxLeadingTermOrder;
  const ExprId scale = pool.integer(l);
  rep.s = expanded(pool, pool.mul({rep.s, pool.pow(scale, pool.integer_i32(-1))}), budget);
  rep.w = simplified(pool, pool.func("exp", {rep.s}), budget);
  for (MrvRewrite& rw : rewrites) rw.c = simplified(pool, pool.mul({rw.c, scale}), budget);
}

// The map exp node → exp(rest)·ω^c, each cofactor itself rewritten: an
// entry is resolved once the entries its cofactor holds are. None when a
// cofactor holds an entry that never resolves.
std::optional<std::unordered_map<ExprId, ExprId>> resolve_rewrites(ExprPool& pool, const Representative& rep,
                                                                  const std::vector<MrvRewrite>& rewrites,
                                                                  Budget* budget) {
  std::unordered_map<ExprId, ExprId> map;
  std::vector<const MrvRewrite*> pending;
  for (const MrvRewrite& rw : rewrites) pending.push_back(&rw);
  while (!pending.empty()) {
    std::vector<const MrvRewrite*> left;
    for (const MrvRewrite* rw : pending) {
      const bool ready = !rw->rest || std::none_of(pending.begin(), pending.end(), [&](const MrvRewrite* o) {
        return o != rw && !free_of(pool, *rw->rest, o->exp_node);
      });
      if (!ready) {
        left.push_back(rw);
        continue;
      }
      const ExprId power = simplified(pool, pool.pow(rep.w, rw->c), budget);
      if (!rw->rest) {
        map[rw->exp_node] = power;
        continue;
      }
      const ExprId rest = expanded(pool, gruntz_substitute(pool, *rw->rest, map, rep, budget), budget);
      map[rw->exp_node] = simplified(pool, pool.mul({pool.func("exp", {rest}), power}), budget);
    }
    if (left.size() == pending.size()) return std::nullopt;
    pending = std::move(left);
  }
  return map;
}

std::optional<ExprId> gruntz_body(ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  // Powers in the exponent, roots of the variable and the hyperbolic
  // functions are exponentials: sinh(x)·exp(−x) tends to 1/2, which it would
  // not if sinh(x) were a coefficient.
  const ExprId g = gruntz_simplify(
      pool,
      written_with_exponentials(pool, expr, var, {.roots = true, .calls = true, .powers_of_unknown_sign = false}, budget),
      budget);
  // Without an exp or log of the variable no exp is a candidate, and an
  // expression left as it was gives no result whatever the collection
  // finds: sin(sin(… sin(1/x)))·x would only have asked each argument's
  // limit at every level above it, for nothing.
  if (g == expr && !has_call_of(pool, g, var, true)) return std::nullopt;
  std::vector<MrvEntry> candidates;
  bool wild = false;
  collect_exp_nodes(pool, g, var, candidates, wild, budget);
  if (wild) return std::nullopt;
  if (candidates.empty()) {
    if (has_call_of(pool, g, var, true)) {
      if (std::optional<ExprId> up = limit_one_level_up(pool, g, var, budget)) return up;
    }
    if (g == expr) return std::nullopt;
    return limit_at_plus_infinity(pool, g, var, budget);
  }
  const size_t n = candidates.size();
  std::vector<bool> dominated(n, false);
  for (size_t i = 0; i < n && n > 1; ++i) {
    for (size_t j = 0; j < n && !dominated[i]; ++j) {
      if (j == i || candidates[i].argument == candidates[j].argument) continue;
      const ExprId q = quotient_simplify(pool, candidates[i].argument, candidates[j].argument, budget);
      const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, q, var, budget);
      if (l && decide_zero(*l, pool, budget).truth == Truth::True) dominated[i] = true;
    }
  }
  const std::vector<MrvEntry> mrv = mrv_retain_undominated(candidates, dominated);
  if (mrv.empty()) return std::nullopt;

  std::optional<Representative> rep = representative(pool, mrv, var, budget);
  if (!rep) return std::nullopt;

  // The class of x itself (an exp of c·log x, as roots of x are): x must
  // take part in the comparison, which it does one level up, where it is
  // exp(x) and log x is x. Read at this level, x would be a constant beside
  // ω = x^(-c) (x·log x beside sqrt(x) would lose to it): no result.
  if (in_class_of_variable(pool, rep->s, var, budget)) return limit_one_level_up(pool, g, var, budget);

  // exp(Y) = exp(Y − c·S)·ω^c with c = lim Y/S: the cofactor is kept, so
  // exp(x + 1) becomes e·ω^(−1), not ω^(−1).
  std::vector<MrvRewrite> rewrites;
  for (const MrvEntry& entry : mrv) {
    MrvRewrite rw{entry.exp_node, pool.integer_i32(1), std::nullopt};
    if (entry.exp_node != rep->w && entry.argument != rep->s) {
      const std::optional<ExprId> c =
          try_limit_at_plus_infinity(pool, quotient_simplify(pool, entry.argument, rep->s, budget), var, budget);
      if (!c) return std::nullopt;
      rw.c = *c;
      // Expanded, so that x − (x + 1) is seen to be the constant −1.
      const ExprId rest =
          expanded(pool, pool.add({entry.argument, pool.mul({pool.integer_i32(-1), *c, rep->s})}), budget);
      if (decide_zero(rest, pool, budget).truth != Truth::True) rw.rest = rest;
    }
    rewrites.push_back(rw);
  }
  refine_to_integer_powers(pool, *rep, rewrites, budget);
  const std::optional<std::unordered_map<ExprId, ExprId>> rewrite = resolve_rewrites(pool, *rep, rewrites, budget);
  if (!rewrite) return std::nullopt;
  const ExprId w = rep->w;
  const ExprId u = gruntz_substitute(pool, g, *rewrite, *rep, budget);
  const std::optional<std::pair<ExprId, BigRat>> lead = leading_term(pool, u, w, budget, rep->scale);
  if (!lead) return std::nullopt;
  const BigRat& q = lead->second;
  const ExprId x = tidy_limit_value(pool, lead->first, budget);
  if (q.sign() > 0) return pool.integer_i32(0);
  if (q.sign() == 0) return limit_at_plus_infinity(pool, gruntz_simplify(pool, x, budget), var, budget);
  const std::optional<int8_t> sign = sign_at_infinity(pool, x, var, budget);
  if (!sign) {
    // A leading coefficient proven nonzero whose sign only its symbols'
    // values fix (a·exp(x), or a·x·exp(x) through the coefficient of x): the
    // limit is +∞ or −∞ by that sign, which no later strategy knows better;
    // the refusal names it.
    if (!free_of(pool, x, var)) {
      // Its sign is that of its limit, or of its reciprocal's where it tends
      // to 0 (a/x: that of 1/a, named as a), as sign_at_infinity reads it.
      for (const bool reciprocal : {false, true}) {
        try {
          limit_at_plus_infinity(pool, reciprocal ? quotient_simplify(pool, pool.integer_i32(1), x, budget) : x, var,
                                 budget);
        } catch (const UnknownSignLimit& u) {
          const auto* inverse = pool.node(u.coefficient).get_if<PowNode>();
          const bool inverted = reciprocal && inverse != nullptr && is_integer_value(pool, inverse->exponent, -1);
          throw UnknownSignLimit(pool, inverted ? inverse->base : u.coefficient, "the expression");
        } catch (const LimitError&) {
        }
      }
      return std::nullopt;
    }
    std::set<ExprId> symbols;
    collect_symbols(pool, x, symbols);
    if (!symbols.empty() && decide_zero(x, pool, budget).truth == Truth::False) {
      throw UnknownSignLimit(pool, x, "the expression");
    }
    return std::nullopt;
  }
  return *sign < 0 ? make_neg_infinity(pool) : pool.pos_infinity();
}

// The conversion walk's algebra of e as X·w^q: w is w^1, a node free of w a
// factor of X, products and powers to rational exponents multiplied out; a
// sum or call that holds w is refused (the series expands it).
class MonomialReading {
 public:
  struct Value {
    std::vector<ExprId> coefficient;  // X's factors, 1 left out
    BigRat exponent;
    bool matched = false;  // w was met
  };
  struct Exponent {
    ExprId node;
    BigRat value;
  };

  MonomialReading(ExprPool& pool, ExprId w, Budget* budget) : pool_(pool), w_(w), budget_(budget), depends_(pool, w, budget) {}

  bool is_leaf(ExprId id, const ExprNode&) { return id == w_ || !depends_.depends(id); }
  Value leaf(ExprId id, const ExprNode&) {
    if (id == w_) return {{}, BigRat(BigInt(1)), true};
    if (depends_.depends(id)) refuse("a sum or call in w");
    return {{id}, BigRat(), false};
  }
  Exponent exponent(ExprId e) const {
    std::optional<BigRat> q = rational_value(pool_, e);
    if (!q) refuse("an exponent that is no rational number");
    return {e, std::move(*q)};
  }
  Value zero() const { return {}; }
  Value one() const { return {}; }
  void add_into(Value&, Value&&) const { refuse("a sum in w"); }
  void finish_add(Value&) const {}
  void mul_into(Value& acc, const Value& v) const {
    acc.coefficient.insert(acc.coefficient.end(), v.coefficient.begin(), v.coefficient.end());
    acc.exponent += v.exponent;
    acc.matched = acc.matched || v.matched;
  }
  Value pow(const Value& base, const Exponent& e) {
    Value out{{}, base.exponent * e.value, base.matched};
    if (base.coefficient.empty()) return out;
    const ExprId c = simplified(pool_, pool_.pow(coefficient(base.coefficient), e.node), budget_);
    if (!is_integer_value(pool_, c, 1)) out.coefficient.push_back(c);
    return out;
  }

  // X as one node.
  ExprId coefficient(std::vector<ExprId> factors) const {
    if (factors.empty()) return pool_.integer_i32(1);
    if (factors.size() == 1) return factors[0];
    return simplified(pool_, pool_.mul(std::move(factors)), budget_);
  }

 private:
  [[noreturn]] static void refuse(const char* what) {
    throw_conversion_error(ConversionErrorKind::UnsupportedFunction, std::string("no monomial: ") + what);
  }

  ExprPool& pool_;
  ExprId w_;
  Budget* budget_;
  Dependence depends_;
};

}  // namespace

uint32_t gruntz_nesting_depth() noexcept { return t_nesting; }

GruntzNestingScope::GruntzNestingScope() noexcept : saved_(t_nesting) { t_nesting = saved_ + 1; }
GruntzNestingScope::~GruntzNestingScope() { t_nesting = saved_; }

std::optional<std::pair<ExprId, BigRat>> monomial_in(ExprPool& pool, ExprId e, ExprId w, Budget* budget) {
  MonomialReading algebra(pool, w, budget);
  std::optional<MonomialReading::Value> m = PolyWalk<MonomialReading>(pool, algebra, budget).try_run(e);
  if (!m || !m->matched) return std::nullopt;
  return std::pair{algebra.coefficient(std::move(m->coefficient)), m->exponent};
}

std::optional<int8_t> sign_at_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, e, var, budget);
  if (l) {
    if (is_any_infinity_symbol(pool, *l)) return int8_t{1};
    if (is_any_neg_infinity(pool, *l)) return int8_t{-1};
    if (decide_zero(*l, pool, budget).truth == Truth::True) {
      // e tends to 0: its sign is that of its own leading term, which the
      // reciprocal shows as the sign of its infinite limit.
      const std::optional<ExprId> r =
          try_limit_at_plus_infinity(pool, quotient_simplify(pool, pool.integer_i32(1), e, budget), var, budget);
      if (r && is_any_infinity_symbol(pool, *r)) return int8_t{1};
      if (r && is_any_neg_infinity(pool, *r)) return int8_t{-1};
      return known_sign(pool, e, budget);
    }
    if (std::optional<int8_t> s = known_sign(pool, *l, budget)) return s;
  }
  return known_sign(pool, e, budget);
}

std::optional<ExprId> gruntz_limit(ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  if (t_nesting >= kMaxGruntzNesting) return std::nullopt;
  if (t_nesting > 0) {
    const GruntzNestingScope level;
    return gruntz_body(pool, expr, var, budget);
  }
  InnerLimitMemo memo{&pool, {}};
  struct MemoScope {
    explicit MemoScope(InnerLimitMemo* m) noexcept { t_memo = m; }
    ~MemoScope() { t_memo = nullptr; }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;
  } memo_scope(&memo);
  const GruntzNestingScope level;
  return gruntz_body(pool, expr, var, budget);
}

}  // namespace quorvane
