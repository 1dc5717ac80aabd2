#include "core/integrate/risch/log_case.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_queries.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/integrate.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/rational_integrate.hpp"
#include "core/integrate/rules.hpp"
#include "core/kernel/queries.hpp"
#include "core/risch/theta_terms.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

ExprId simplified(ExprPool& pool, ExprId e, Budget* budget) { return simplify(e, pool, budget).value; }

ExprId reciprocal(ExprPool& pool, int64_t n) { return pool.pow(pool.integer_i64(n), pool.integer_i64(-1)); }

ExprId theta_power(ExprPool& pool, ExprId theta, int64_t n) {
  return n == 1 ? theta : pool.pow(theta, pool.integer_i64(n));
}

// (flag, m): a = m·u′/u with m free of x exactly when the flag is set.
std::pair<bool, ExprId> log_derivative_multiple(ExprPool& pool, ExprId a, ExprId u, ExprId x, Budget* budget) {
  ExprId d;
  try {
    d = simplified(pool, diff(u, x, pool, budget).value, budget);
  } catch (const DiffError&) {
    return {false, a};
  }
  if (is_zero(pool, d)) return {false, a};
  const ExprId m = simplified(pool, pool.mul({a, u, pool.pow(d, pool.integer_i64(-1))}), budget);
  return {free_of(pool, m, x), m};
}

// θ′ = u′/u, simplified.
ExprId log_theta_derivative(ExprPool& pool, ExprId u, ExprId x, Budget* budget) {
  ExprId du;
  try {
    du = diff(u, x, pool, budget).value;
  } catch (const DiffError& err) {
    throw integration_not_implemented("could not differentiate " + message_text(pool, u) + ": " + err.message());
  }
  return simplified(pool, pool.mul({simplified(pool, du, budget), pool.pow(u, pool.integer_i64(-1))}), budget);
}

// integrate_base, its stages in order; with `theta`, an answer that holds θ
// counts as a failure of its stage.
ExprId integrate_base_stages(ExprPool& pool, ExprId a, std::optional<ExprId> theta, ExprId x, DerivationLog& log,
                             Budget* budget) {
  const ExprId b = simplified(pool, a, budget);
  if (is_zero(pool, b)) return b;
  const auto clean = [&](ExprId v) { return !theta || !contains_subexpr(pool, v, *theta); };
  DerivationLog steps;
  RuleOutcome by_rules = integrate_by_rules(pool, b, x, steps, budget);
  if (const ExprId* v = std::get_if<ExprId>(&by_rules)) {
    const ExprId w = simplified(pool, *v, budget);
    if (clean(w)) {
      log.extend(std::move(steps));
      return w;
    }
  } else {
    IntegrationError& error = std::get<IntegrationError>(by_rules);
    if (error.kind() != IntegrationErrorKind::NotImplemented) throw std::move(error);
  }
  if (std::optional<ExprId> v = rational_integrate(pool, b, x, budget)) {
    const ExprId w = simplified(pool, *v, budget);
    if (clean(w)) return w;
  }
  if (std::optional<ExprId> v = integrate_algebraic_rational(pool, b, x, budget)) {
    const ExprId w = simplified(pool, *v, budget);
    if (clean(w)) return w;
  }
  ExprId w;
  try {
    w = simplified(pool, integrate(pool, b, x, budget).value, budget);
  } catch (const IntegrationError& e) {
    if (e.kind() == IntegrationErrorKind::NonElementary) throw;
    throw integration_not_implemented("integrate_base: " + message_text(pool, b) +
                                      " is not integrable in the base field");
  }
  if (!clean(w)) {
    throw integration_not_implemented("integrate_base: integral of " + message_text(pool, b) +
                                      " introduces the current log generator");
  }
  return w;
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

std::optional<ExprId> integrate_algebraic_rational(ExprPool&, ExprId, ExprId, Budget*) { return std::nullopt; }

ExprId integrate_base(ExprPool& pool, ExprId a, ExprId x, DerivationLog& log, Budget* budget) {
  return integrate_base_stages(pool, a, std::nullopt, x, log, budget);
}

ExprId integrate_log_poly(ExprPool& pool, std::vector<ExprId> a, ExprId theta, ExprId u, ExprId x,
                          DerivationLog& log, Budget* budget) {
  // Each round lowers the degree by one (the constant case ends it); the
  // recursion of the Part is this loop with the answers summed on the way
  // back, so its depth is the degree, not the stack.
  struct Level {
    ExprId head;  // the part integrated at this degree (Integer 0 when none)
    bool deriv;   // a logarithmic derivative: step "risch_log_deriv_poly"
    bool ibp;     // integration by parts: step "risch_log_ibp"
    ExprId before;
  };
  std::vector<Level> levels;
  ExprId tail = pool.integer_i64(0);
  while (true) {
    if (budget != nullptr) budget->charge();
    if (a.empty()) break;
    int64_t n = static_cast<int64_t>(a.size()) - 1;
    while (n >= 1 && is_zero(pool, a[n])) --n;
    if (n == 0) {
      const ExprId b = simplified(pool, a[0], budget);
      const auto [c, d] = split_constant_factor(pool, b, x);
      tail = mul_unless_one(pool, c, integrate_base(pool, d, x, log, budget));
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
        const ExprId W = integrate_base_stages(pool, K, theta, x, log, budget);
        const ExprId P = simplified(pool, mul_unless_one(pool, c, W), budget);
        const ExprId O = is_one(pool, P) ? theta_power(pool, theta, n) : pool.mul({P, theta_power(pool, theta, n)});
        a = corrected(pool, a, n, P, log_theta_derivative(pool, u, x, budget), budget);
        levels.push_back({pool.add({M, O}), false, false, X});
        continue;
      }
    }
    const ExprId W = integrate_base_stages(pool, o, theta, x, log, budget);
    const ExprId P = simplified(pool, mul_unless_one(pool, c, W), budget);
    const ExprId power = theta_power(pool, theta, n);
    a = corrected(pool, a, n, P, log_theta_derivative(pool, u, x, budget), budget);
    levels.push_back({is_one(pool, P) ? power : pool.mul({P, power}), false, true, X});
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
                           Budget* budget) {
  if (level.kind != TowerLevelKind::Log) throw integration_not_implemented("integrate_log_tower called with non-Log level");
  // The shares of one power are summed, products of sums multiplied out.
  const std::optional<LaurentTerms> terms = laurent_in_theta(pool, f, level.theta, budget);
  if (!terms || (!terms->empty() && (terms->begin()->first < 0 ||
                                     terms->rbegin()->first >= static_cast<int64_t>(kMaxLaurentTerms)))) {
    throw integration_not_implemented("could not decompose " + message_text(pool, f) + " as a polynomial in log(" +
                                      message_text(pool, level.argument) + ")");
  }
  std::optional<std::vector<ExprId>> a(std::in_place);
  for (const auto& [k, c] : *terms) {
    a->resize(static_cast<size_t>(k) + 1, pool.integer_i64(0));
    (*a)[k] = c;
  }
  while (!a->empty() && is_zero(pool, a->back())) a->pop_back();
  if (a->empty()) a->push_back(pool.integer_i64(0));
  if (a->size() == 1) return integrate_base(pool, (*a)[0], x, log, budget);
  return integrate_log_poly(pool, std::move(*a), level.theta, level.argument, x, log, budget);
}

}  // namespace quorvane
