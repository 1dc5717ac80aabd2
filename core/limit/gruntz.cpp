#include "core/limit/gruntz.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/series/series.hpp"
#include "core/simplify/arithmetic_rules.hpp"
#include "core/simplify/engine.hpp"
#include "core/simplify/rulesets.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kLeadingTermOrder = 8;
constexpr std::string_view kInfinityName = "\xE2\x88\x9E";

thread_local uint32_t t_nesting = 0;

// Restores the nesting counter on every way out, exceptions included.
class NestingGuard {
 public:
  NestingGuard() : saved_(t_nesting) { t_nesting = saved_ + 1; }
  ~NestingGuard() { t_nesting = saved_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  uint32_t saved_;
};

bool is_any_infinity_symbol(const ExprPool& pool, ExprId e) {
  const auto* s = pool.node(e).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName;
}

bool is_any_neg_infinity(const ExprPool& pool, ExprId e) {
  const auto* m = pool.node(e).get_if<MulNode>();
  if (m == nullptr || m->factors.size() != 2) return false;
  const ExprId a = m->factors[0], b = m->factors[1];
  return (is_neg_one(pool, a) && is_any_infinity_symbol(pool, b)) ||
         (is_neg_one(pool, b) && is_any_infinity_symbol(pool, a));
}

bool is_exact_zero(const ExprPool& pool, ExprId e) {
  const std::optional<BigRat> q = rational_value(pool, e);
  return q && q->is_zero();
}

// The inner limits: fresh, two-sided, at the pool's plus infinity.
ExprId limit_at_plus_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  return compute_limit(pool, e, var, pool.pos_infinity(), LimitDirection::TwoSided, budget);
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

// a^b with b depending on the variable is exp(b·log a), and so are roots
// of expressions in the variable: the exponential then takes part in the
// comparison of growth like any other.
ExprId exp_log_powers(ExprPool& pool, ExprId e, ExprId var, std::unordered_map<ExprId, ExprId>& memo) {
  if (auto it = memo.find(e); it != memo.end()) return it->second;
  const ExprNode node = pool.node(e);
  ExprId out = e;
  if (const auto* a = node.get_if<AddNode>()) {
    std::vector<ExprId> terms;
    for (ExprId t : a->terms) terms.push_back(exp_log_powers(pool, t, var, memo));
    out = pool.add(std::move(terms));
  } else if (const auto* m = node.get_if<MulNode>()) {
    std::vector<ExprId> factors;
    for (ExprId f : m->factors) factors.push_back(exp_log_powers(pool, f, var, memo));
    out = pool.mul(std::move(factors));
  } else if (const auto* p = node.get_if<PowNode>()) {
    const ExprId b = exp_log_powers(pool, p->base, var, memo);
    const ExprId x = exp_log_powers(pool, p->exponent, var, memo);
    const std::optional<BigRat> r = rational_value(pool, x);
    const bool root_of_var = r && !r->is_integer() && contains_var(pool, b, var);
    out = contains_var(pool, x, var) || root_of_var ? pool.func("exp", {pool.mul({x, pool.func("log", {b})})})
                                                    : pool.pow(b, x);
  } else if (const auto* f = node.get_if<FuncNode>()) {
    std::vector<ExprId> args;
    for (ExprId a : f->args) args.push_back(exp_log_powers(pool, a, var, memo));
    // A root of the variable is an exponential of its logarithm too.
    if (f->name == "sqrt" && args.size() == 1 && contains_var(pool, args[0], var)) {
      out = pool.func("exp", {pool.mul({pool.rational(BigInt(1), BigInt(2)), pool.func("log", {args[0]})})});
    } else {
      out = pool.func(f->name, std::move(args));
    }
  }
  memo.emplace(e, out);
  return out;
}


void collect_exp_nodes(ExprPool& pool, ExprId e, ExprId var, std::vector<MrvEntry>& out,
                       std::unordered_set<ExprId>& seen, Budget* budget) {
  if (!seen.insert(e).second) return;
  const ExprNode node = pool.node(e);
  if (const auto* f = node.get_if<FuncNode>()) {
    if (f->name == "exp" && f->args.size() == 1) {
      const ExprId g = f->args[0];
      if (contains_var(pool, g, var)) {
        const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, g, var, budget);
        if (l && (is_any_infinity_symbol(pool, *l) || is_any_neg_infinity(pool, *l))) out.push_back({e, g});
      }
    }
    for (ExprId a : f->args) collect_exp_nodes(pool, a, var, out, seen, budget);
  } else if (node.get_if<AddNode>() || node.get_if<MulNode>() || node.get_if<PowNode>()) {
    for (ExprId c : children(pool, e)) collect_exp_nodes(pool, c, var, out, seen, budget);
  }
}

std::vector<MrvEntry> mrv_retain_undominated(const std::vector<MrvEntry>& entries, const std::vector<bool>& flags) {
  std::vector<MrvEntry> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!flags[i]) out.push_back(entries[i]);
  }
  return out;
}

ExprId gruntz_substitute(ExprPool& pool, ExprId e, const std::unordered_map<ExprId, ExprId>& map,
                         std::unordered_map<ExprId, ExprId>& memo, Budget* budget) {
  if (auto it = map.find(e); it != map.end()) return it->second;
  if (auto it = memo.find(e); it != memo.end()) return it->second;
  const ExprNode node = pool.node(e);
  ExprId out = e;
  if (const auto* a = node.get_if<AddNode>()) {
    std::vector<ExprId> terms;
    for (ExprId t : a->terms) terms.push_back(gruntz_substitute(pool, t, map, memo, budget));
    std::stable_sort(terms.begin(), terms.end());
    out = simplified(pool, pool.intern(ExprNode{AddNode{std::move(terms)}}), budget);
  } else if (const auto* m = node.get_if<MulNode>()) {
    std::vector<ExprId> factors;
    for (ExprId f : m->factors) factors.push_back(gruntz_substitute(pool, f, map, memo, budget));
    out = simplified(pool, pool.mul(std::move(factors)), budget);
  } else if (const auto* p = node.get_if<PowNode>()) {
    const ExprId b = gruntz_substitute(pool, p->base, map, memo, budget);
    const ExprId t = gruntz_substitute(pool, p->exponent, map, memo, budget);
    if (const auto* inner = pool.node(b).get_if<PowNode>()) {
      const ExprId base = inner->base;
      const ExprId exponent = simplified(pool, pool.mul({inner->exponent, t}), budget);
      out = simplified(pool, pool.pow(base, exponent), budget);
    } else {
      out = simplified(pool, pool.pow(b, t), budget);
    }
  } else if (const auto* f = node.get_if<FuncNode>()) {
    std::vector<ExprId> args;
    for (ExprId a : f->args) args.push_back(gruntz_substitute(pool, a, map, memo, budget));
    out = simplified(pool, pool.func(f->name, std::move(args)), budget);
  }
  memo.emplace(e, out);
  return out;
}

bool has_exp_or_log_of(const ExprPool& pool, ExprId e, ExprId var) {
  std::unordered_set<ExprId> seen;
  std::vector<ExprId> stack{e};
  while (!stack.empty()) {
    const ExprId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    const auto* f = pool.node(id).get_if<FuncNode>();
    if (f != nullptr && f->args.size() == 1 && (f->name == "exp" || f->name == "log") &&
        contains_var(pool, f->args[0], var))
      return true;
    for (ExprId c : children(pool, id)) stack.push_back(c);
  }
  return false;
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

// The first coefficient of the expansion in w that is not zero, with its
// exponent.
std::optional<std::pair<ExprId, BigRat>> leading_term(ExprPool& pool, ExprId u, ExprId w, Budget* budget) {
  if (auto m = monomial_in(pool, u, w, budget)) return m;
  SeriesCoefficients s;
  try {
    s = series_coefficients(pool, u, w, pool.integer_i32(0), kLeadingTermOrder, budget);
  } catch (const AreaError&) {
    // A SeriesError or a coefficient field's own failure: no leading term.
    return std::nullopt;
  }
  for (size_t i = 0; i < s.coefficients.size(); ++i) {
    const ExprId c = simplified(pool, s.coefficients[i], budget);
    if (is_exact_zero(pool, c)) continue;
    return std::pair{c, BigRat(BigInt(int64_t{s.start} + static_cast<int64_t>(i)), BigInt(1))};
  }
  return std::nullopt;
}

std::optional<ExprId> gruntz_body(ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  std::unordered_map<ExprId, ExprId> power_memo;
  const ExprId g = gruntz_simplify(pool, exp_log_powers(pool, expr, var, power_memo), budget);
  std::vector<MrvEntry> candidates;
  std::unordered_set<ExprId> seen;
  collect_exp_nodes(pool, g, var, candidates, seen, budget);
  if (candidates.empty()) {
    if (has_exp_or_log_of(pool, g, var) && t_nesting < kMaxGruntzNesting) {
      if (std::optional<ExprId> up = gruntz_limit(pool, move_up(pool, g, var, budget), var, budget)) return up;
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
      if (l && is_exact_zero(pool, *l)) dominated[i] = true;
    }
  }
  const std::vector<MrvEntry> mrv = mrv_retain_undominated(candidates, dominated);
  if (mrv.empty()) return std::nullopt;

  std::optional<ExprId> omega, log_omega;
  for (const MrvEntry& entry : mrv) {
    if (is_any_neg_infinity(pool, limit_at_plus_infinity(pool, entry.argument, var, budget))) {
      omega = entry.exp_node;
      log_omega = entry.argument;
      break;
    }
  }
  if (!omega) {
    log_omega = simplify_expanded(pool.mul({pool.integer_i32(-1), mrv[0].argument}), pool, budget).value;
    omega = simplified(pool, pool.func("exp", {*log_omega}), budget);
  }
  const ExprId w = *omega, s = *log_omega;

  // exp(Y) = exp(Y − c·S)·w^c with c = lim Y/S: the cofactor is kept, so
  // exp(x + 1) becomes e·w^(−1), not w^(−1).
  std::unordered_map<ExprId, ExprId> rewrite;
  for (const MrvEntry& entry : mrv) {
    if (entry.exp_node == w) {
      rewrite[entry.exp_node] = w;
    } else if (entry.argument == s) {
      rewrite[entry.exp_node] = simplified(pool, pool.pow(w, pool.integer_i32(1)), budget);
    } else {
      const std::optional<ExprId> c =
          try_limit_at_plus_infinity(pool, quotient_simplify(pool, entry.argument, s, budget), var, budget);
      if (!c) return std::nullopt;
      // Expanded, so that x − (x + 1) is seen to be the constant −1.
      const ExprId rest =
          simplify_expanded(pool.add({entry.argument, pool.mul({pool.integer_i32(-1), *c, s})}), pool, budget).value;
      const ExprId power = pool.pow(w, *c);
      rewrite[entry.exp_node] = simplified(
          pool, is_exact_zero(pool, rest) ? power : pool.mul({pool.func("exp", {rest}), power}), budget);
    }
  }
  std::unordered_map<ExprId, ExprId> memo;
  const ExprId u = gruntz_substitute(pool, g, rewrite, memo, budget);
  const std::optional<std::pair<ExprId, BigRat>> lead = leading_term(pool, u, w, budget);
  if (!lead) return std::nullopt;
  const BigRat& q = lead->second;
  const ExprId x = tidy_limit_value(pool, lead->first, budget);
  if (q.sign() > 0) return pool.integer_i32(0);
  if (q.sign() == 0) return limit_at_plus_infinity(pool, gruntz_simplify(pool, x, budget), var, budget);
  const std::optional<int8_t> sign = sign_at_infinity(pool, x, var, budget);
  if (!sign) return std::nullopt;
  return *sign < 0 ? make_neg_infinity(pool) : pool.pos_infinity();
}

}  // namespace

uint32_t gruntz_nesting_depth() noexcept { return t_nesting; }

std::optional<std::pair<ExprId, BigRat>> monomial_in(ExprPool& pool, ExprId e, ExprId w, Budget* budget) {
  const BigRat one(BigInt(1), BigInt(1));
  if (e == w) return std::pair{pool.integer_i32(1), one};
  const ExprNode node = pool.node(e);
  if (const auto* m = node.get_if<MulNode>()) {
    BigRat exponent;
    bool matched = false;
    std::vector<ExprId> coefficient;
    for (ExprId f : m->factors) {
      if (auto h = monomial_in(pool, f, w, budget)) {
        exponent += h->second;
        matched = true;
        if (!is_integer_value(pool, h->first, 1)) coefficient.push_back(h->first);
      } else if (contains_var(pool, f, w)) {
        // A sum or call in w is no coefficient: the series expands it.
        return std::nullopt;
      } else {
        coefficient.push_back(f);
      }
    }
    if (!matched) return std::nullopt;
    ExprId c = pool.integer_i32(1);
    if (coefficient.size() == 1) c = coefficient[0];
    if (coefficient.size() > 1) c = simplified(pool, pool.mul(std::move(coefficient)), budget);
    return std::pair{c, exponent};
  }
  if (const auto* p = node.get_if<PowNode>()) {
    const std::optional<BigRat> u = rational_value(pool, p->exponent);
    if (!u) return std::nullopt;
    if (p->base == w) return std::pair{pool.integer_i32(1), *u};
    if (auto h = monomial_in(pool, p->base, w, budget)) {
      return std::pair{simplified(pool, pool.pow(h->first, p->exponent), budget), h->second * *u};
    }
  }
  return std::nullopt;
}

std::optional<int8_t> sign_at_infinity(ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  const std::optional<ExprId> l = try_limit_at_plus_infinity(pool, e, var, budget);
  if (l) {
    if (is_any_infinity_symbol(pool, *l)) return int8_t{1};
    if (is_any_neg_infinity(pool, *l)) return int8_t{-1};
    if (is_exact_zero(pool, *l)) {
      // e tends to 0: its sign is that of its own leading term, which the
      // reciprocal shows as the sign of its infinite limit.
      const std::optional<ExprId> r =
          try_limit_at_plus_infinity(pool, quotient_simplify(pool, pool.integer_i32(1), e, budget), var, budget);
      if (r && is_any_infinity_symbol(pool, *r)) return int8_t{1};
      if (r && is_any_neg_infinity(pool, *r)) return int8_t{-1};
      return known_sign(pool, e);
    }
    if (std::optional<int8_t> s = known_sign(pool, *l)) return s;
  }
  return known_sign(pool, e);
}

std::optional<ExprId> gruntz_limit(ExprPool& pool, ExprId expr, ExprId var, Budget* budget) {
  if (t_nesting >= kMaxGruntzNesting) return std::nullopt;
  NestingGuard guard;
  return gruntz_body(pool, expr, var, budget);
}

}  // namespace quorvane
