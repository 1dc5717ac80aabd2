#include "core/integrate/risch/log_case.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/exp_case.hpp"
#include "core/integrate/risch/rational_integrate.hpp"
#include "core/integrate/rules.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/subs.hpp"
#include "core/risch/theta_terms.hpp"
#include "core/risch/tower.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

ExprId reciprocal(ExprPool& pool, int64_t n) { return pool.pow(pool.integer_i64(n), pool.integer_i64(-1)); }

ExprId theta_power(ExprPool& pool, ExprId theta, int64_t n) {
  return n == 1 ? theta : pool.pow(theta, pool.integer_i64(n));
}

}  // namespace

std::pair<bool, ExprId> log_derivative_multiple(ExprPool& pool, ExprId a, ExprId u, ExprId x, Budget* budget) {
  ExprId d;
  try {
    d = simplified(pool, diff(u, x, pool, budget).value, budget);
  } catch (const DiffError&) {
    return {false, a};
  }
  if (is_zero(pool, d)) return {false, a};
  // Exactly, over Q(x), when both are rational functions (2 + (−2·x − 3)/x
  // is −3/x, which the simplifier leaves as a sum).
  const auto [c, o] = split_constant_factor(pool, flatten_product(pool, a), x);
  if (const std::optional<BigRat> q =
          rational_multiple(pool, o, pool.mul({d, pool.pow(u, pool.integer_i64(-1))}), x, budget)) {
    return {true, mul_unless_one(pool, rational_to_expr(pool, *q), c)};
  }
  const ExprId m = simplified(pool, pool.mul({a, u, pool.pow(d, pool.integer_i64(-1))}), budget);
  return {free_of(pool, m, x), m};
}

namespace {

// θ′ = u′/u: in lowest terms when it is a rational function (−1/(−x) is
// 1/x, so that the correction of integration by parts cancels against the
// coefficient it meets), else simplified.
ExprId log_theta_derivative(ExprPool& pool, ExprId u, ExprId x, Budget* budget) {
  ExprId du;
  try {
    du = diff(u, x, pool, budget).value;
  } catch (const DiffError& err) {
    throw integration_not_implemented("could not differentiate " + message_text(pool, u) + ": " + err.message());
  }
  const ExprId quotient = pool.mul({du, pool.pow(u, pool.integer_i64(-1))});
  if (const std::optional<QRatFnPair> q = expr_to_ratfn(pool, quotient, x, budget)) {
    const RatFn r(q->numerator, q->denominator);
    return ratfn_to_expr(pool, r.numerator(), r.denominator(), x);
  }
  return simplified(pool, pool.mul({simplified(pool, du, budget), pool.pow(u, pool.integer_i64(-1))}), budget);
}

// ∫ a dx as w0 + w1·θ, w1 a constant (the Integer 0 when θ is absent).
struct BaseIntegral {
  ExprId w0;
  ExprId w1;
};

// The logarithms an integral of a coefficient may hold above degree 0: θ
// and the logarithms of the coefficients, the tower below θ. An integral
// past them (∫ 1/(2 − x²) holds log(x ± √2) beside θ = log(1 − x²)) makes
// no elementary antiderivative of that shape: the next coefficient would
// hold the new logarithm, and each level would build another without end
// (dilogarithms), so the field stops there.
struct LogField {
  ExprId theta;
  ExprId u;
  std::vector<TowerLevel> below;
};

// w with every log(v) that is not in the field but whose derivative is q·l′
// for a rational q and a logarithm l of the field written q·l: the
// logarithms rational integration makes (log(x + 3/2) beside θ =
// log(2·x + 3), log(x) beside θ = log(x²) or beside log(−x)) then meet the
// field's. Each pair differs by a constant, so w stays an antiderivative of
// the same integrand. Absent when a logarithm of w is none of these.
std::optional<ExprId> logs_into_field(ExprPool& pool, ExprId w, const LogField& field, ExprId x, Budget* budget) {
  const auto log_derivative = [&](ExprId v) -> std::optional<ExprId> {
    try {
      return pool.mul({diff(v, x, pool, budget).value, pool.pow(v, pool.integer_i64(-1))});
    } catch (const DiffError&) {
      return std::nullopt;
    }
  };
  const auto in_field = [&](ExprId t) {
    return t == field.theta || std::any_of(field.below.begin(), field.below.end(),
                                           [&](const TowerLevel& l) { return l.theta == t; });
  };
  // θ first: a logarithm that is a multiple of both is θ's share.
  std::vector<std::pair<ExprId, ExprId>> targets{{field.theta, field.u}};
  for (const TowerLevel& l : field.below) {
    if (l.kind == TowerLevelKind::Log) targets.emplace_back(l.theta, l.argument);
  }
  std::vector<std::optional<ExprId>> target_derivatives(targets.size());
  SubstitutionMap map;
  for (const TowerLevel& l : tower_levels(pool, w, x)) {
    if (l.kind != TowerLevelKind::Log || in_field(l.theta)) continue;
    const std::optional<ExprId> dl = log_derivative(l.argument);
    if (!dl) return std::nullopt;
    bool mapped = false;
    for (size_t i = 0; i < targets.size() && !mapped; ++i) {
      if (!target_derivatives[i] && !(target_derivatives[i] = log_derivative(targets[i].second))) continue;
      const std::optional<BigRat> q = rational_multiple(pool, *dl, *target_derivatives[i], x, budget);
      if (!q) continue;
      const ExprId t = targets[i].first;
      map.emplace(l.theta, *q == 1 ? t : pool.mul({rational_to_expr(pool, *q), t}));
      mapped = true;
    }
    if (!mapped) return std::nullopt;
  }
  return map.empty() ? w : substitute(pool, w, map, budget);
}

// With the field given, an answer is read as w0 + w1·θ with w1 constant and
// w0 in the tower below θ (after logs_into_field); one that holds θ
// otherwise, or a logarithm past the field, counts as a failure of its
// stage.
std::optional<BaseIntegral> over_theta(ExprPool& pool, ExprId w, const LogField* field, ExprId x, Budget* budget) {
  const ExprId zero = pool.integer_i64(0);
  if (field == nullptr) return BaseIntegral{w, zero};
  const ExprId* theta = &field->theta;
  const std::optional<ExprId> mapped = logs_into_field(pool, w, *field, x, budget);
  if (!mapped) return std::nullopt;
  w = *mapped;
  if (free_of(pool, w, *theta)) return BaseIntegral{w, zero};
  const std::optional<LaurentTerms> terms = laurent_in_theta(pool, w, *theta, budget);
  if (!terms || terms->empty() || terms->begin()->first < 0 || terms->rbegin()->first > 1) return std::nullopt;
  const auto at = [&](int64_t k) { return terms->count(k) ? simplified(pool, terms->at(k), budget) : zero; };
  const ExprId w1 = at(1);
  if (!free_of(pool, w1, x)) return std::nullopt;
  return BaseIntegral{at(0), w1};
}

// integrate_base, its stages in order; with a field, the answer as
// over_theta reads it.
BaseIntegral integrate_base_stages(ExprPool& pool, ExprId a, const LogField* field, ExprId x, DerivationLog& log,
                                   Budget* budget, IntegrationRun* run) {
  const ExprId b = simplified(pool, a, budget);
  if (is_zero(pool, b)) return {b, b};
  const auto read = [&](ExprId v) { return over_theta(pool, simplified(pool, v, budget), field, x, budget); };
  DerivationLog steps;
  RuleOutcome by_rules = integrate_by_rules(pool, b, x, steps, budget);
  if (const ExprId* v = std::get_if<ExprId>(&by_rules)) {
    if (std::optional<BaseIntegral> w = read(*v)) {
      log.extend(std::move(steps));
      return *w;
    }
  } else {
    IntegrationError& error = std::get<IntegrationError>(by_rules);
    if (error.kind() != IntegrationErrorKind::NotImplemented) throw std::move(error);
  }
  if (std::optional<ExprId> v = rational_integrate(pool, b, x, budget)) {
    if (std::optional<BaseIntegral> w = read(*v)) return *w;
  }
  if (std::optional<ExprId> v = rational_antiderivative_over_number_field(pool, b, x, budget)) {
    if (std::optional<BaseIntegral> w = read(*v)) return *w;
  }
  ExprId whole;
  try {
    whole = integrate(pool, b, x, budget, run).value;
  } catch (const IntegrationError& e) {
    if (e.kind() == IntegrationErrorKind::NonElementary) throw;
    // A rational function times constants outside Q (the log(2) that
    // rewriting over θ brings in) integrates once multiplied out, term by
    // term.
    const ExprId expanded = simplify_expanded(b, pool, budget).value;
    try {
      if (expanded == b) throw;
      whole = integrate(pool, expanded, x, budget, run).value;
    } catch (const IntegrationError& again) {
      if (again.kind() == IntegrationErrorKind::NonElementary) throw;
      throw integration_not_implemented("integrate_base: " + message_text(pool, b) +
                                        " is not integrable in the base field");
    }
  }
  if (std::optional<BaseIntegral> w = read(whole)) return *w;
  if (field != nullptr && free_of(pool, whole, field->theta)) {
    throw integration_not_implemented("integrate_base: integral of " + message_text(pool, b) +
                                      " introduces a logarithm outside the tower below " +
                                      message_text(pool, field->theta));
  }
  throw integration_not_implemented("integrate_base: integral of " + message_text(pool, b) +
                                    " introduces the current log generator");
}

// The share c·w1·θ^(n+1)/(n+1) of ∫ c·o·θ^n when ∫ o = w0 + w1·θ: since
// o = w0′ + w1·θ′, its part w1·θ′·θ^n is a logarithmic derivative. The
// Integer 0 when w1 is.
ExprId raised(ExprPool& pool, ExprId c, ExprId w1, ExprId theta, int64_t n, Budget* budget) {
  if (is_zero(pool, w1)) return w1;
  const ExprId v = simplified(pool, pool.mul({c, w1, reciprocal(pool, n + 1)}), budget);
  return pool.mul({v, pool.pow(theta, pool.integer_i64(n + 1))});
}

// a_(n−1) + (−n)·P·θ′, simplified: the correction of integration by parts.
std::vector<ExprId> corrected(ExprPool& pool, const std::vector<ExprId>& a, int64_t n, ExprId p, ExprId dtheta,
                              Budget* budget) {
  std::vector<ExprId> out(a.begin(), a.begin() + n);
  const ExprId shift = simplified(pool, pool.mul({pool.integer_i64(-n), p, dtheta}), budget);
  out[n - 1] = simplified(pool, pool.add({out[n - 1], shift}), budget);
  return out;
}

}  // namespace

ExprId integrate_base(ExprPool& pool, ExprId a, ExprId x, DerivationLog& log, Budget* budget, IntegrationRun* run) {
  return integrate_base_stages(pool, a, nullptr, x, log, budget, run).w0;
}

ExprId integrate_log_poly(ExprPool& pool, std::vector<ExprId> a, ExprId theta, ExprId u, ExprId x,
                          DerivationLog& log, Budget* budget, IntegrationRun* run) {
  // Each round lowers the degree by one (the constant case ends it): the
  // recursion on the degree is this loop with the answers summed on the way
  // back, so its depth is the degree, not the stack.
  struct Level {
    ExprId head;  // the part integrated at this degree (Integer 0 when none)
    bool deriv;   // a logarithmic derivative: step "risch_log_deriv_poly"
    bool ibp;     // integration by parts: step "risch_log_ibp"
    ExprId before;
  };
  std::vector<Level> levels;
  ExprId tail = pool.integer_i64(0);
  // The tower below θ: the levels of the coefficients and of θ's own
  // argument (log(x) below θ = log(log(x))).
  LogField field{theta, u, {}};
  std::vector<ExprId> parts(a.begin(), a.end());
  parts.push_back(u);
  for (ExprId c : parts) {
    for (const TowerLevel& l : tower_levels(pool, c, x)) {
      if (l.theta == theta) continue;
      const bool seen = std::any_of(field.below.begin(), field.below.end(),
                                    [&](const TowerLevel& m) { return m.theta == l.theta; });
      if (!seen) field.below.push_back(l);
    }
  }
  while (true) {
    charge(budget);
    if (a.empty()) break;
    int64_t n = static_cast<int64_t>(a.size()) - 1;
    while (n >= 1 && is_zero(pool, a[n])) --n;
    if (n == 0) {
      const ExprId b = simplified(pool, a[0], budget);
      const auto [c, d] = split_constant_factor(pool, b, x);
      tail = mul_unless_one(pool, c, integrate_base(pool, d, x, log, budget, run));
      break;
    }
    const ExprId X = simplified(pool, a[n], budget);
    if (is_zero(pool, X)) {
      a.resize(n);
      continue;
    }
    const auto [c, o] = split_constant_factor(pool, X, x);
    const auto [flag, m] = log_derivative_multiple(pool, o, u, x, budget);
    const ExprId next_power = pool.pow(theta, pool.integer_i64(n + 1));
    if (flag) {
      const ExprId v = simplified(pool, pool.mul({c, m, reciprocal(pool, n + 1)}), budget);
      levels.push_back({is_one(pool, v) ? next_power : pool.mul({v, next_power}), true, false, X});
      a.resize(n);
      continue;
    }
    if (pool.kind(o) == NodeKind::Add) {
      std::vector<ExprId> derivs, others;
      for (ExprId s : pool.node(o).as<AddNode>().terms) {
        const auto [fs, ms] = log_derivative_multiple(pool, s, u, x, budget);
        (fs ? derivs : others).push_back(fs ? ms : s);
      }
      if (!derivs.empty() && !others.empty()) {
        const ExprId I = derivs.size() == 1 ? derivs[0] : pool.add(std::move(derivs));
        const ExprId K = others.size() == 1 ? others[0] : pool.add(std::move(others));
        const ExprId w = simplified(pool, pool.mul({c, I, reciprocal(pool, n + 1)}), budget);
        const ExprId M = is_one(pool, w) ? next_power : pool.mul({w, next_power});
        const BaseIntegral W = integrate_base_stages(pool, K, &field, x, log, budget, run);
        const ExprId P = simplified(pool, mul_unless_one(pool, c, W.w0), budget);
        const ExprId O = is_one(pool, P) ? theta_power(pool, theta, n) : pool.mul({P, theta_power(pool, theta, n)});
        a = corrected(pool, a, n, P, log_theta_derivative(pool, u, x, budget), budget);
        levels.push_back({pool.add({M, O, raised(pool, c, W.w1, theta, n, budget)}), false, false, X});
        continue;
      }
    }
    const BaseIntegral W = integrate_base_stages(pool, o, &field, x, log, budget, run);
    const ExprId P = simplified(pool, mul_unless_one(pool, c, W.w0), budget);
    const ExprId power = theta_power(pool, theta, n);
    a = corrected(pool, a, n, P, log_theta_derivative(pool, u, x, budget), budget);
    const ExprId head = is_one(pool, P) ? power : pool.mul({P, power});
    const ExprId extra = raised(pool, c, W.w1, theta, n, budget);
    levels.push_back({is_zero(pool, extra) ? head : pool.add({head, extra}), false, true, X});
  }
  // Back up: each level adds its part to the answer of the levels below it.
  ExprId answer = tail;
  for (size_t i = levels.size(); i-- > 0;) {
    const Level& l = levels[i];
    const ExprId sum = is_zero(pool, answer) ? l.head : pool.add({l.head, answer});
    DerivedResult s = simplify(sum, pool, budget);
    log.extend(std::move(s.log));
    if (l.deriv) log.push(DerivationStep{{}, "risch_log_deriv_poly", l.before, s.value});
    if (l.ibp) log.push(DerivationStep{{}, "risch_log_ibp", l.before, s.value});
    answer = s.value;
  }
  return answer;
}

ExprId integrate_log_tower(ExprPool& pool, ExprId f, const TowerLevel& level, ExprId x, DerivationLog& log,
                           Budget* budget, IntegrationRun* run) {
  if (level.kind != TowerLevelKind::Log) throw integration_not_implemented("integrate_log_tower called with non-Log level");
  // The shares of one power are summed, products of sums multiplied out.
  const std::optional<LaurentTerms> terms = laurent_in_theta(pool, f, level.theta, budget);
  if (!terms || (!terms->empty() && terms->begin()->first < 0)) {
    throw integration_not_implemented("could not decompose " + message_text(pool, f) + " as a polynomial in log(" +
                                      message_text(pool, level.argument) + ")");
  }
  if (!terms->empty() && terms->rbegin()->first >= static_cast<int64_t>(kMaxLaurentTerms)) {
    throw integration_not_implemented(message_text(pool, f) + " has degree " +
                                          std::to_string(terms->rbegin()->first) + " in log(" +
                                          message_text(pool, level.argument) +
                                          "), above the logarithmic case's cap of " +
                                          std::to_string(kMaxLaurentTerms - 1),
                                      kSizeCapRemediation);
  }
  std::optional<std::vector<ExprId>> a(std::in_place);
  for (const auto& [k, c] : *terms) {
    a->resize(static_cast<size_t>(k) + 1, pool.integer_i64(0));
    (*a)[k] = c;
  }
  while (!a->empty() && is_zero(pool, a->back())) a->pop_back();
  if (a->empty()) a->push_back(pool.integer_i64(0));
  if (a->size() == 1) return integrate_base(pool, (*a)[0], x, log, budget, run);
  return integrate_log_poly(pool, std::move(*a), level.theta, level.argument, x, log, budget, run);
}

}  // namespace quorvane
