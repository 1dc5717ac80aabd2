#include "core/integrate/integrate.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/algebra/expr_constant.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/algebraic/integrate_algebraic.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/log_derivative.hpp"
#include "core/integrate/nonelementary.hpp"
#include "core/integrate/predicates.hpp"
#include "core/integrate/rational_constants.hpp"
#include "core/integrate/risch/rational_integrate.hpp"
#include "core/integrate/risch/tower_integrate.hpp"
#include "core/integrate/routing.hpp"
#include "core/integrate/rules.hpp"
#include "core/integrate/term_by_term.hpp"
#include "core/kernel/dependence.hpp"
#include "core/primitive/series_rules.hpp"
#include "core/risch/rde_caps.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The answer of a method with one step of its own, from f to the value
// simplified, then the simplifier's steps.
DerivedResult finish_with_step(ExprPool& pool, ExprId f, ExprId value, const char* step, Budget* budget) {
  DerivedResult simplified = simplify(value, pool, budget);
  DerivedResult out = DerivedResult::with_step(simplified.value, DerivationStep{{}, step, f, simplified.value});
  out.log.extend(std::move(simplified.log));
  return out;
}

// e, its remediation the refusing method's own unless the method gave one.
IntegrationError refusal_of(IntegrationError e, const char* remediation) {
  if (e.kind() == IntegrationErrorKind::NotImplemented && keeps_table_remediation(e)) e.set_remediation(remediation);
  return e;
}

// The outcome of an integrator that may decline: absent for NotApplicable; a
// refusal says what the method needs.
std::optional<DerivedResult> decided(IntegrationAttempt attempt, const char* remediation) {
  if (auto* done = std::get_if<IntegrationDone>(&attempt)) return std::move(done->result);
  if (auto* failed = std::get_if<IntegrationFailed>(&attempt)) throw refusal_of(std::move(failed->error), remediation);
  return std::nullopt;
}

DerivedResult route(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c, IntegrationRun& run, Budget* budget);
DerivedResult route_by_class(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c, IntegrationRun& run,
                             Budget* budget);

// A sum that neither the rules nor rational integration take whole (x·exp(x)
// beside 1/(x² + 1)) is integrated term by term, each term by the whole
// driver. Absent when a term fails: the caller keeps its own refusal.
std::optional<DerivedResult> each_term_by_the_driver(ExprPool& pool, ExprId f, ExprId x, IntegrationRun& run,
                                                     Budget* budget) {
  return term_by_term(
      pool, f, {},
      [&](ExprId t) -> std::optional<DerivedResult> {
        try {
          return route(pool, t, x, classify_integrand(pool, t, x, budget), run, budget);
        } catch (const IntegrationError&) {
          return std::nullopt;
        }
      },
      budget);
}

// Rational integration once more, where a coefficient is a rational in
// disguise (exp(log(2)) is 2, which the zero test proves): the integrand is
// then a rational function over Q after all. Its sums are flattened first,
// so that the constant terms of x^3 + cosh(1)^2 − sinh(1)^2 are read
// together. Absent where nothing reads as a rational, or where the reading
// or the integration fails: the caller's next method stands.
std::optional<ExprId> rational_integrate_reading_constants(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  try {
    const ExprId flat = simplify(f, pool, budget).value;
    const ExprId written = rational_constants_written(pool, flat, x, budget);
    if (written == flat) return std::nullopt;
    return rational_integrate(pool, written, x, budget);
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
  } catch (const AreaError&) {
  }
  return std::nullopt;
}

DerivedResult elementary_path(ExprPool& pool, ExprId f, ExprId x, IntegrationRun& run, Budget* budget) {
  if (std::optional<ExprId> v = log_derivative_rule(pool, f, x, budget)) {
    return finish_with_step(pool, f, *v, "log_derivative_rule", budget);
  }
  if (std::optional<std::string> text = logarithmic_integral_check(pool, f, x)) {
    throw integration_non_elementary(*text);
  }
  if (std::optional<std::string> text = special_function_check(pool, f, x)) {
    throw integration_non_elementary(*text);
  }
  DerivationLog steps;
  RuleOutcome by_rules = integrate_by_rules(pool, f, x, steps, budget);
  if (const ExprId* v = std::get_if<ExprId>(&by_rules)) return DerivedResult{std::move(steps), *v}.simplified(pool, budget);
  IntegrationError& error = std::get<IntegrationError>(by_rules);
  if (error.kind() != IntegrationErrorKind::NotImplemented) throw std::move(error);
  if (std::optional<ExprId> w = rational_integrate(pool, f, x, budget)) {
    return finish_with_step(pool, f, *w, "rothstein_trager", budget);
  }
  if (std::optional<ExprId> w = rational_integrate_reading_constants(pool, f, x, budget)) {
    return finish_with_step(pool, f, *w, "rothstein_trager", budget);
  }
  if (std::optional<DerivedResult> r = each_term_by_the_driver(pool, f, x, run, budget)) return std::move(*r);
  throw refusal_of(std::move(error), kRulesRemediation);
}

// f = constant·rest with the constant free of x: the factors of f (nested
// products and integer powers of products multiplied out) free of x, when
// one of them is no rational number (2^-1 is one) and some factor depends
// on x. Rational numbers every method reads as coefficients; π, sqrt(2),
// log(2) or a parameter none of the methods for Q(x) reads, and a radicand
// or a Risch equation would carry them as strangers. A chain of products
// nested past what flatten_product reads is followed down its one factor
// that depends on x, each product once, so that the rest holds no constant
// factor a second look would take.
struct ConstantFactor {
  ExprId constant;
  ExprId rest;
};
std::optional<ConstantFactor> constant_factor(ExprPool& pool, ExprId f, ExprId x) {
  const NodeKind kind = pool.kind(f);
  if (kind != NodeKind::Mul && kind != NodeKind::Pow) return std::nullopt;
  const auto commutative_product = [&](ExprId g) { return pool.kind(g) == NodeKind::Mul && pool.is_commutative(g); };
  ExprId product = flatten_product(pool, f);
  if (!commutative_product(product)) return std::nullopt;
  Dependence on_x(pool, x);
  std::vector<ExprId> constant, dependent;
  bool beyond_q = false;
  for (;;) {
    const size_t before = dependent.size();
    for (ExprId g : pool.node(product).as<MulNode>().factors) {
      if (on_x.depends(g)) {
        dependent.push_back(g);
        continue;
      }
      constant.push_back(g);
      beyond_q = beyond_q || !eval_rational_constant(pool, g);
    }
    if (dependent.size() != before + 1 || !commutative_product(dependent.back())) break;
    product = dependent.back();
    dependent.pop_back();
  }
  if (!beyond_q || dependent.empty()) return std::nullopt;
  const auto joined = [&](std::vector<ExprId>& part) { return part.size() == 1 ? part[0] : pool.mul(std::move(part)); };
  const ExprId c = joined(constant);
  return ConstantFactor{c, joined(dependent)};
}

// ∫ c·r = c·∫ r, r through the whole driver past the constant factors
// (constant_factor leaves r none of its own): its steps, then
// "constant_multiple_rule" from f to the answer, then the simplifier's. The
// rest's failure is f's only where c is no zero: a c proven zero makes f
// zero wherever it has a value (its integral 0, "constant_rule"), and no
// verdict of non-elementarity stands on a c not proven nonzero.
DerivedResult times_constant(ExprPool& pool, ExprId f, const ConstantFactor& s, ExprId x, IntegrationRun& run,
                             Budget* budget) {
  std::optional<DerivedResult> inner;
  try {
    inner.emplace(route_by_class(pool, s.rest, x, classify_integrand(pool, s.rest, x, budget), run, budget));
  } catch (const IntegrationError& e) {
    const Truth zero = decide_zero(s.constant, pool, budget).truth;
    if (zero == Truth::True) return finish_with_step(pool, f, pool.integer_i64(0), "constant_rule", budget);
    if (e.kind() == IntegrationErrorKind::NonElementary && zero != Truth::False) {
      throw integration_not_implemented("∫ " + message_text(pool, s.rest) +
                                        " has no elementary antiderivative, but the constant factor " +
                                        message_text(pool, s.constant) + " is not proven nonzero");
    }
    throw;
  }
  DerivedResult outer = finish_with_step(pool, f, pool.mul({s.constant, inner->value}), "constant_multiple_rule", budget);
  inner->log.extend(std::move(outer.log));
  return DerivedResult{std::move(inner->log), outer.value};
}

DerivedResult route(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c, IntegrationRun& run, Budget* budget) {
  if (const std::optional<ConstantFactor> s = constant_factor(pool, f, x)) {
    return times_constant(pool, f, *s, x, run, budget);
  }
  return route_by_class(pool, f, x, c, run, budget);
}

DerivedResult route_by_class(ExprPool& pool, ExprId f, ExprId x, const IntegrandClass& c, IntegrationRun& run,
                             Budget* budget) {
  switch (c.route()) {
    case IntegrationRoute::RischTower: {
      IntegrationAttempt attempt = risch_integrate_tower(pool, f, x, c, budget, &run);
      auto* failed = std::get_if<IntegrationFailed>(&attempt);
      if (failed == nullptr || failed->error.kind() != IntegrationErrorKind::NotImplemented) {
        if (std::optional<DerivedResult> r = decided(std::move(attempt), kRischRemediation)) return std::move(*r);
        break;
      }
      // A case the tower does not cover may still be a shape of the
      // elementary path (1/(x·log(x)) is a logarithmic derivative); when that
      // path has no answer either, the tower's text names what is missing.
      try {
        return elementary_path(pool, f, x, run, budget);
      } catch (const IntegrationError& e) {
        if (e.kind() != IntegrationErrorKind::NotImplemented) throw;
        throw refusal_of(std::move(failed->error), kRischRemediation);
      }
    }
    case IntegrationRoute::Algebraic:
      // Every method there works on the radicand as a polynomial, under the
      // Risch equation's degree cap: a larger one is refused before it is
      // expanded.
      if (c.radicand_degree > uint64_t(kMaxRdeDegree)) {
        throw integration_not_implemented("integrand beyond a size cap: a radicand of degree " +
                                              std::to_string(c.radicand_degree) + " as written exceeds the cap (" +
                                              std::to_string(kMaxRdeDegree) + ")",
                                          kSizeCapRemediation);
      }
      // The weights of the radical meet the same equation, and the curve
      // methods' work grows with the written degree before any cap of
      // theirs is reached (x^10000/sqrt(x^4 + 1) would cost them a minute).
      if (c.written_degree > uint64_t(kMaxRdeDegree)) {
        throw integration_not_implemented("integrand beyond a size cap: an algebraic integrand of degree " +
                                              std::to_string(c.written_degree) + " as written exceeds the cap (" +
                                              std::to_string(kMaxRdeDegree) + ")",
                                          kSizeCapRemediation);
      }
      try {
        if (std::optional<DerivedResult> r =
                decided(integrate_algebraic(pool, f, x, budget, &run), kAlgebraicRemediation)) {
          return std::move(*r);
        }
      } catch (const IntegrationError& e) {
        // A sum the algebraic methods do not take whole (y/(x·sqrt(x² + 1))
        // beside x: the radical's weight keeps the parameter) may still be
        // theirs term by term, each term's constant factor taken out.
        if (e.kind() != IntegrationErrorKind::NotImplemented) throw;
        if (std::optional<DerivedResult> r = each_term_by_the_driver(pool, f, x, run, budget)) return std::move(*r);
        throw;
      }
      break;
    case IntegrationRoute::Elementary:
      try {
        return elementary_path(pool, f, x, run, budget);
      } catch (const IntegrationError& e) {
        // Shapes the routing tests do not flag (x·(exp(x) + 1)²) may still
        // be the tower's: its answer, or its proof, when it has one.
        if (e.kind() != IntegrationErrorKind::NotImplemented || !c.has_generator) throw;
        IntegrationAttempt attempt = risch_integrate_tower(pool, f, x, c, budget, &run);
        if (auto* done = std::get_if<IntegrationDone>(&attempt)) return std::move(done->result);
        auto* failed = std::get_if<IntegrationFailed>(&attempt);
        if (failed != nullptr && failed->error.kind() == IntegrationErrorKind::NonElementary) {
          throw std::move(failed->error);
        }
        throw;
      }
  }
  return elementary_path(pool, f, x, run, budget);
}

}  // namespace

DerivedResult integrate(ExprPool& pool, ExprId f, ExprId x, Budget* budget, IntegrationRun* given) {
  (void)pool.node(f);
  (void)pool.node(x);
  try {
    const IntegrandClass c = classify_integrand(pool, f, x, budget);
    // Deep nesting costs every later walk and every recursion of the tower
    // (exp nested 10^4 deep would take more than 30 s to refuse there).
    if (c.tower_depth > kMaxTowerDepth) {
      throw integration_not_implemented("integrand beyond a size cap: exponentials and logarithms nested " +
                                            std::to_string(c.tower_depth) + " deep as written exceed the cap (" +
                                            std::to_string(kMaxTowerDepth) + ")",
                                        kSizeCapRemediation);
    }
    if (c.nesting_depth > kMaxNestingDepth) {
      throw integration_not_implemented("integrand beyond a size cap: calls and quotients nested " +
                                            std::to_string(c.nesting_depth) + " deep as written exceed the cap (" +
                                            std::to_string(kMaxNestingDepth) + ")",
                                        kSizeCapRemediation);
    }
    // An integrand without a value anywhere (a divisor or a pole's argument
    // that is zero though not written as a number: x − x, sin(0),
    // sin(x)^2 + cos(x)^2 − 1, log(0), Γ(−1), tan(2·atan(1))) has no
    // antiderivative. A doubt is no verdict.
    if (undefined_at(f, pool, budget).truth == Truth::True) throw integration_division_by_zero();
    IntegrationRun own;
    DerivedResult answer = route(pool, f, x, c, given != nullptr ? *given : own, budget);
    // An answer without a value (0^-1, where the tower wrote the divisor
    // exp(x)^2 - exp(2x) as t^2 - t^2) says the integrand divided by zero
    // where nothing above could prove it: it is no answer.
    if (undefined_at(answer.value, pool, budget).truth == Truth::True) throw integration_division_by_zero();
    return answer;
  } catch (const LimitExceeded& e) {
    if (exhausted(budget)) throw;
    throw integration_not_implemented(std::string("integrand beyond a size cap: ") + e.what(), kSizeCapRemediation);
  }
}

}  // namespace quorvane
