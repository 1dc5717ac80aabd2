#include "core/integrate/risch/tower_integrate.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/diff/diff.hpp"
#include "core/integrate/risch/exp_case.hpp"
#include "core/integrate/risch/exp_times_radical.hpp"
#include "core/integrate/risch/log_case.hpp"
#include "core/integrate/risch/radical_over_tower.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/integrate/routing.hpp"
#include "core/integrate/rules.hpp"
#include "core/integrate/term_by_term.hpp"
#include "core/kernel/dependence.hpp"
#include "core/risch/tower.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// f among the run's active integrands for the scope.
class ActiveGuard {
 public:
  ActiveGuard(IntegrationRun& run, ExprId f) : run_(run) { run_.active.push_back(f); }
  ~ActiveGuard() { run_.active.pop_back(); }
  ActiveGuard(const ActiveGuard&) = delete;
  ActiveGuard& operator=(const ActiveGuard&) = delete;

 private:
  IntegrationRun& run_;
};

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

IntegrationError generators_message(const ExprPool& pool, const std::vector<TowerLevel>& levels) {
  std::string list = "[";
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) list += ", ";
    list += quoted(message_text(pool, levels[i].theta));
  }
  list += "]";
  return integration_not_implemented("Risch: generators " + list +
                                     " involve interactions not yet supported (Talvenor 2005, §5.8–5.9, §8)");
}

// The first Exp level that lies in no other Exp level's argument, itself or
// as a power of one generator with it (exp(2·x) beside exp(exp(x)) is
// exp(x)^2, inside the other's argument).
const TowerLevel* top_exp_level(ExprPool& pool, const std::vector<const TowerLevel*>& exps, ExprId x,
                                Budget* budget) {
  for (const TowerLevel* e : exps) {
    std::vector<ExprId> family;
    for (const TowerLevel* o : exps) {
      if (exp_arguments_commensurable(pool, o->argument, e->argument, x, budget)) family.push_back(o->theta);
    }
    const bool inside = std::any_of(exps.begin(), exps.end(), [&](const TowerLevel* o) {
      return std::find(family.begin(), family.end(), o->theta) == family.end() &&
             std::any_of(family.begin(), family.end(),
                         [&](ExprId member) { return !free_of(pool, o->argument, member); });
    });
    if (!inside) return e;
  }
  return exps.front();
}

// The terms of a sum, each by the tower or by the rules; absent at the
// first term that fails.
std::optional<DerivedResult> each_term_by_the_tower(ExprPool& pool, ExprId f, ExprId x, DerivationLog steps,
                                                    IntegrationRun& run, Budget* budget) {
  return term_by_term(
      pool, f, std::move(steps),
      [&](ExprId t) -> std::optional<DerivedResult> {
        const IntegrandClass c = classify_integrand(pool, t, x, budget);
        if (c.route() == IntegrationRoute::RischTower) {
          IntegrationAttempt r = risch_integrate_tower(pool, t, x, c, budget, &run);
          if (auto* done = std::get_if<IntegrationDone>(&r)) return std::move(done->result);
          return std::nullopt;
        }
        DerivationLog rule_steps;
        RuleOutcome v = integrate_by_rules(pool, t, x, rule_steps, budget);
        if (const ExprId* value = std::get_if<ExprId>(&v)) return DerivedResult{std::move(rule_steps), *value};
        return std::nullopt;
      },
      budget);
}

// The integrand's logarithms as a refusal unless their derivatives u′/u are
// proven linearly independent over Q (each a rational function, their
// numerators over the common denominator independent vectors): over
// log(x²) beside log(x), or log(x² + x) beside log(x) and log(x + 1), the
// tower is not transcendental level over level, and what its cases prove
// of one level (∫ log(x²)/log(x) "needs" li) is no proof about the
// integrand (it is 2).
std::optional<IntegrationError> unproven_independence(ExprPool& pool, const std::vector<const TowerLevel*>& logs,
                                                      ExprId x, Budget* budget) {
  if (logs.size() < 2) return std::nullopt;
  std::vector<QRatFnPair> derivatives;
  bool read = true;
  for (const TowerLevel* l : logs) {
    std::optional<QRatFnPair> d;
    try {
      const ExprId du = diff(l->argument, x, pool, budget).value;
      d = expr_to_ratfn(pool, pool.mul({du, pool.pow(l->argument, pool.integer_i64(-1))}), x, budget);
    } catch (const DiffError&) {
    }
    if (!d) {
      read = false;
      break;
    }
    derivatives.push_back(std::move(*d));
  }
  if (read) {
    std::vector<QPoly> numerators;
    size_t length = 0;
    for (size_t i = 0; i < derivatives.size(); ++i) {
      QPoly n = derivatives[i].numerator;
      for (size_t j = 0; j < derivatives.size(); ++j) {
        if (j != i) n = qpoly_mul(n, derivatives[j].denominator);
      }
      numerators.push_back(qpoly_trim(std::move(n)));
      length = std::max(length, numerators.back().size());
    }
    EchelonBasis<RationalField> basis(RationalField{}, length);
    bool independent = true;
    for (const QPoly& n : numerators) {
      std::vector<BigRat> v(length);
      std::copy(n.begin(), n.end(), v.begin());
      if (!(independent = basis.insert(std::move(v)))) break;
    }
    if (independent) return std::nullopt;
  }
  std::string list;
  for (const TowerLevel* l : logs) list += (list.empty() ? "" : ", ") + quoted(message_text(pool, l->theta));
  return integration_not_implemented("Risch: the logarithms " + list +
                                     " are not proven independent (a constant combination of their derivatives "
                                     "may vanish), so no verdict is drawn over their tower");
}

}  // namespace

std::vector<TowerLevel> outermost_log_levels(const ExprPool& pool, const std::vector<TowerLevel>& levels) {
  std::vector<TowerLevel> out = outermost_levels(pool, levels, TowerLevelKind::Log);
  std::vector<std::tuple<size_t, std::string, size_t>> keyed;  // (text length, text, position)
  for (size_t i = 0; i < out.size(); ++i) {
    std::string text = message_text(pool, out[i].theta);
    keyed.emplace_back(text.size(), std::move(text), i);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<TowerLevel> sorted;
  for (const auto& k : keyed) sorted.push_back(out[std::get<2>(k)]);
  return sorted;
}

IntegrationAttempt risch_integrate_tower(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c,
                                         Budget* budget, IntegrationRun* given) {
  (void)pool.node(f);
  (void)pool.node(x);
  IntegrationRun own;
  IntegrationRun& run = given != nullptr ? *given : own;
  // Each entry may integrate its coefficients by the whole driver again:
  // however they branch, an integrand is refused after a fixed number of
  // them rather than after minutes.
  if (run.active.empty()) run.tower_entries = 0;
  if (++run.tower_entries > kMaxTowerEntries) {
    return IntegrationFailed{integration_not_implemented(
        "integrand beyond a size cap: the Risch tower driver's nested integrations exceed the cap (" +
            std::to_string(kMaxTowerEntries) + ")",
        kSizeCapRemediation)};
  }
  if (c.tower_radical) {
    IntegrationAttempt a = risch_radical_over_transcendental(pool, f, x, *c.tower_radical, budget, &run);
    if (!std::holds_alternative<IntegrationNotApplicable>(a)) return a;
    return risch_exp_times_radical_over_tower(pool, f, x, *c.tower_radical, budget);
  }
  const std::vector<TowerLevel> levels = tower_levels(pool, f, x);
  if (run.active.size() >= kMaxTowerNesting || std::find(run.active.begin(), run.active.end(), f) != run.active.end()) {
    return IntegrationFailed{generators_message(pool, levels)};
  }
  ActiveGuard guard(run, f);
  std::vector<const TowerLevel*> exps, logs;
  for (const TowerLevel& l : levels) (l.kind == TowerLevelKind::Exp ? exps : logs).push_back(&l);
  if (exps.empty() && logs.empty()) return IntegrationFailed{generators_message(pool, levels)};
  // A proof of non-elementarity stands only over independent logarithms.
  const auto failed = [&](IntegrationError e) -> IntegrationAttempt {
    if (e.kind() == IntegrationErrorKind::NonElementary) {
      if (std::optional<IntegrationError> d = unproven_independence(pool, logs, x, budget)) return IntegrationFailed{*d};
    }
    return IntegrationFailed{std::move(e)};
  };
  if (exps.empty()) {
    // Each outermost level in turn: a sum of log(log(x)) and 1/log(x) is a
    // polynomial in the first and not in the second, whichever the pool
    // interned first.
    std::optional<IntegrationError> first;
    for (const TowerLevel& level : outermost_log_levels(pool, levels)) {
      DerivationLog steps;
      try {
        const ExprId v = integrate_log_tower(pool, f, level, x, steps, budget, &run);
        return IntegrationDone{DerivedResult{std::move(steps), v}.simplified(pool, budget)};
      } catch (IntegrationError& e) {
        if (e.kind() != IntegrationErrorKind::NotImplemented) return failed(std::move(e));
        if (!first) first = std::move(e);
      }
    }
    return IntegrationFailed{first ? std::move(*first) : generators_message(pool, levels)};
  }
  DerivationLog steps;
  try {
    const ExprId v = integrate_exp_tower(pool, f, *top_exp_level(pool, exps, x, budget), x, steps, budget, &run);
    return IntegrationDone{DerivedResult{std::move(steps), v}.simplified(pool, budget)};
  } catch (IntegrationError& e) {
    if (logs.empty() || e.kind() != IntegrationErrorKind::NotImplemented) return failed(std::move(e));
  }
  if (std::optional<DerivedResult> r = each_term_by_the_tower(pool, f, x, std::move(steps), run, budget)) {
    return IntegrationDone{std::move(*r)};
  }
  return IntegrationFailed{generators_message(pool, levels)};
}

}  // namespace quorvane
