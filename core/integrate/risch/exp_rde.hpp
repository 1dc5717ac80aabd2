// The exponential Risch differential equation of one term: for θ = exp(η)
// with η′ a polynomial over Q, the antiderivative v·θ^k of a·θ^k, where
// v′ + k·η′·v = a, sought in the field of a's coefficients.
//
// Contract: solve_exp_rde tries coefficient fields in a fixed order, each a
// route that either does not apply (its conversion of a fails, the next route
// is tried) or decides: a solution, one step appended to the log (before the
// coefficient a, after the answer), or the proof that the equation has no
// solution there, the IntegrationError NonElementary. The routes here:
// "risch_exp_rde" (the part of a that depends on x is a Q[x] polynomial,
// solve_poly_rde) and "risch_exp_rde_rational" (a Q(x) fraction,
// solve_rational_rde); both solvers are complete, so their "no solution" is
// a proof (core/risch/rde_result.hpp). Algebraic, logarithmic and radical
// coefficients go to solve_exp_rde_algebraic_routes, the one place the
// coefficient-field layer plugs in; while it answers "not applicable" the
// call ends with NotImplemented naming the coefficient. An undecided answer
// is NotImplemented too, never a verdict. k = 0 is a broken caller contract
// (the caller integrates the part free of θ itself). A budget, when given,
// reaches the conversions and the solvers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"
#include "core/risch/rde_result.hpp"

namespace quorvane {

// exp(η)^k as an expression: the Integer 1 for k = 0, θ for k = 1, else the
// call exp(Mul[k, η]).
ExprId exp_power_expr(ExprPool& pool, int64_t k, ExprId eta, ExprId theta);

// A rational function of x as an expression: the polynomial itself when the
// denominator is 1, else Mul[numerator, Pow(denominator, −1)].
ExprId qfraction_to_expr(ExprPool& pool, const QPoly& numerator, const QPoly& denominator, ExprId x);

// One equation v′ + k·η′·v = r, r the part of the coefficient that depends
// on x (its constant factor is put back by the caller).
struct ExpRdeProblem {
  ExprId r;
  int64_t k;
  const QPoly& eta_prime;  // η′ over Q
  ExprId eta_prime_id;
  ExprId x;
};

// A route's solution v as an expression, with the route's step name.
struct ExpRdeSolution {
  ExprId v;
  std::string step;
  friend bool operator==(const ExpRdeSolution&, const ExpRdeSolution&) = default;
};

// The coefficient fields beyond Q(x): number fields of square roots and
// integer radicals, polynomials in one logarithm, square roots and radicals
// of polynomials. Absent: no such route applies to r. A present answer
// decides: solved, no_solution (a proof), or undecided.
std::optional<RdeResult<ExpRdeSolution>> solve_exp_rde_algebraic_routes(ExprPool& pool, const ExpRdeProblem& problem,
                                                                        Budget* budget = nullptr);

// The antiderivative of a·θ^k (θ the level's own exp node).
ExprId solve_exp_rde(ExprPool& pool, ExprId a, int64_t k, const QPoly& eta_prime, ExprId eta_prime_id, ExprId eta,
                     ExprId theta, ExprId x, DerivationLog& log, Budget* budget = nullptr);

}  // namespace quorvane
