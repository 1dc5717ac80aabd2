#include "core/integrate/risch/exp_rde.hpp"

#include <string>
#include <utility>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/risch/poly_rde.hpp"
#include "core/risch/rational_rde.hpp"
#include "core/risch/theta_terms.hpp"

namespace quorvane {

ExprId exp_power_expr(ExprPool& pool, int64_t k, ExprId eta, ExprId theta) {
  if (k == 0) return pool.integer_i64(1);
  if (k == 1) return theta;
  return pool.func(FunctionHead::Exp, {pool.mul({pool.integer_i64(k), eta})});
}

ExprId qfraction_to_expr(ExprPool& pool, const QPoly& numerator, const QPoly& denominator, ExprId x) {
  const ExprId num = qpoly_to_expr(pool, numerator, x);
  if (qpoly_eq(qpoly_trim(denominator), qpoly_one())) return num;
  return pool.mul({num, pool.pow(qpoly_to_expr(pool, denominator, x), pool.integer_i64(-1))});
}

// The seam of the coefficient-field layer: number fields, logarithms and
// radicals in the coefficient. None is built yet, so none applies.
std::optional<RdeResult<ExpRdeSolution>> solve_exp_rde_algebraic_routes(ExprPool&, const ExpRdeProblem&, Budget*) {
  return std::nullopt;
}

namespace {

// The routes over Q(x): absent when r is no rational function of x.
std::optional<RdeResult<ExpRdeSolution>> solve_over_qx(ExprPool& pool, const ExpRdeProblem& p, Budget* budget) {
  if (std::optional<QPoly> g = expr_to_qpoly(pool, p.r, p.x, budget)) {
    RdeResult<QPoly> y = solve_poly_rde(p.k, p.eta_prime, *g, budget);
    if (!y.is_solved()) {
      return y.proves_no_solution() ? RdeResult<ExpRdeSolution>::no_solution() : RdeResult<ExpRdeSolution>::undecided();
    }
    return RdeResult<ExpRdeSolution>::solved({qpoly_to_expr(pool, y.value(), p.x), "risch_exp_rde"});
  }
  if (std::optional<QRatFnPair> g = expr_to_ratfn(pool, p.r, p.x, budget)) {
    const QPoly f = qpoly_scale(p.eta_prime, BigRat::from_i64(p.k));
    RdeResult<PolyFraction<QPoly>> y = solve_rational_rde(f, g->numerator, g->denominator, budget);
    if (!y.is_solved()) {
      return y.proves_no_solution() ? RdeResult<ExpRdeSolution>::no_solution() : RdeResult<ExpRdeSolution>::undecided();
    }
    const PolyFraction<QPoly>& v = y.value();
    return RdeResult<ExpRdeSolution>::solved(
        {qfraction_to_expr(pool, v.numerator, v.denominator, p.x), "risch_exp_rde_rational"});
  }
  return std::nullopt;
}

}  // namespace

ExprId solve_exp_rde(ExprPool& pool, ExprId a, int64_t k, const QPoly& eta_prime, ExprId eta_prime_id, ExprId eta,
                     ExprId theta, ExprId x, DerivationLog& log, Budget* budget) {
  if (k == 0) contract_fail("solve_exp_rde called with k=0: caller bug");
  const ExprId power = exp_power_expr(pool, k, eta, theta);
  const auto [c, r] = split_constant_factor(pool, a, x);
  const ExpRdeProblem problem{r, k, eta_prime, eta_prime_id, x};
  std::optional<RdeResult<ExpRdeSolution>> answer = solve_over_qx(pool, problem, budget);
  if (!answer) answer = solve_exp_rde_algebraic_routes(pool, problem, budget);
  const std::string ks = std::to_string(k);
  if (!answer || answer->is_undecided()) {
    throw integration_not_implemented("coefficient " + message_text(pool, a) + " of exp(η)^" + ks +
                                      " is not a polynomial or rational function over a supported algebraic "
                                      "extension; mixed/nested generators are not yet supported");
  }
  if (answer->proves_no_solution()) {
    const std::string at = message_text(pool, a);
    throw integration_non_elementary("the Risch DE v'(x) + " + ks + "·(" + message_text(pool, eta_prime_id) +
                                     "(x))·v(x) = " + at + "(x) has no rational solution;\nthe integrand ∫ " + at +
                                     " · exp(η)^" + ks + " dx is not an elementary function\n(η = " +
                                     message_text(pool, eta) + ")");
  }
  const ExpRdeSolution& s = answer->value();
  const ExprId out = mul_unless_one(pool, c, mul_unless_one(pool, s.v, power));
  log.push(DerivationStep{{}, s.step, a, out});
  return out;
}

}  // namespace quorvane
