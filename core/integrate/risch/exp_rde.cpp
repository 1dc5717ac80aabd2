/*
 * Finds the antiderivative v·θ^k of one term a·θ^k by solving v′ + k·η′·v = a. The constant factor
 * of a is split off first, then the rest goes to the solvers over Q(x), and only when it cannot be
 * read there to exp_rde_coefficient_routes. Each stage returns an ExpRdeOutcome (answer, error or
 * not applicable); solve_exp_rde turns an error into a throw and pushes the log step last.
 */
#include "core/integrate/risch/exp_rde.hpp"

#include <string>
#include <utility>
#include <variant>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/coefficient_field.hpp"
#include "core/integrate/risch/exp_rde_routes.hpp"
#include "core/risch/poly_rde.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/theta_terms.hpp"

namespace quorvane {

ExprId exp_power_expr(ExprPool& pool, int64_t k, ExprId eta, ExprId theta) {
  if (k == 0) return pool.integer_i64(1);
  if (k == 1) return theta;
  return pool.func(FunctionHead::Exp, {pool.mul({pool.integer_i64(k), eta})});
}

namespace {

// Only a proof of no solution becomes the non-elementary error; a solver that gave up is reported
// as not implemented.
template <class T>
ExpRdeOutcome decided(ExprPool& pool, const ExpRdeTerm& t, const RdeResult<T>& y, ExprId v, const char* step) {
  if (y.is_solved()) return ExpRdeAnswer{v, step};
  if (y.proves_no_solution()) return exp_rde_no_solution_error(pool, t);
  return integration_not_implemented("the Risch DE of coefficient " + message_text(pool, t.a) + " is undecided");
}

// The routes over Q(x): not applicable when r is no rational function of x.
ExpRdeOutcome solve_over_qx(ExprPool& pool, const ExpRdeTerm& t, Budget* budget) {
  if (std::optional<QPoly> g = expr_to_qpoly(pool, t.r, t.x, budget)) {
    RdeResult<QPoly> y = solve_poly_rde(t.k, t.eta_prime, *g, budget);
    // value() is read only after is_solved(); otherwise r fills the slot, and decided ignores v in
    // that case.
    const ExprId v = y.is_solved() ? qpoly_to_expr(pool, y.value(), t.x) : t.r;
    return decided(pool, t, y, v, "risch_exp_rde");
  }
  if (std::optional<QRatFnPair> g = expr_to_ratfn(pool, t.r, t.x, budget)) {
    // solve_rational_rde expects the whole factor f = k·η′, while solve_poly_rde above takes k and
    // η′ separately.
    const QPoly f = qpoly_scale(t.eta_prime, BigRat::from_i64(t.k));
    RdeResult<PolyFraction<QPoly>> y = solve_rational_rde(f, g->numerator, g->denominator, budget);
    const ExprId v = y.is_solved() ? ratfn_to_expr(pool, y.value().numerator, y.value().denominator, t.x) : t.r;
    return decided(pool, t, y, v, "risch_exp_rde_rational");
  }
  return ExpRdeNotApplicable{};
}

}  // namespace

ExprId solve_exp_rde(ExprPool& pool, ExprId a, int64_t k, const QPoly& eta_prime, ExprId eta_prime_id, ExprId eta,
                     ExprId theta, ExprId x, DerivationLog& log, Budget* budget) {
  if (k == 0) contract_fail("solve_exp_rde called with k=0: caller bug");
  const ExprId power = exp_power_expr(pool, k, eta, theta);
  // The equation is linear, so a solution for r times c solves it for a. With η = x, k = 1 and a =
  // π·x split as c = π, r = x, v′ + v = x gives v = x − 1 and the result is π·(x − 1)·exp(x).
  const auto [c, r] = split_constant_factor(pool, a, x);
  const ExpRdeTerm term{a, r, k, eta_prime, eta_prime_id, eta, x};
  ExpRdeOutcome outcome = solve_over_qx(pool, term, budget);
  if (std::holds_alternative<ExpRdeNotApplicable>(outcome)) outcome = exp_rde_coefficient_routes(pool, term, budget);
  if (auto* error = std::get_if<IntegrationError>(&outcome)) throw std::move(*error);
  const auto* answer = std::get_if<ExpRdeAnswer>(&outcome);
  if (answer == nullptr) {
    throw integration_not_implemented("coefficient " + message_text(pool, a) + " of exp(η)^" + std::to_string(k) +
                                      " is not a polynomial or rational function over a supported algebraic "
                                      "extension; mixed/nested generators are not yet supported");
  }
  const ExprId out = mul_unless_one(pool, c, mul_unless_one(pool, answer->v, power));
  log.push(DerivationStep{{}, answer->step, a, out});
  return out;
}

}  // namespace quorvane
