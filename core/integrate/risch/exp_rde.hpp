// The exponential Risch differential equation of one term: for θ = exp(η)
// with η′ a polynomial over Q, the antiderivative v·θ^k of a·θ^k, where
// v′ + k·η′·v = a, sought in the field of a's coefficients.
//
// Contract: solve_exp_rde tries coefficient fields in a fixed order, each a
// route that either does not apply (its conversion of a fails, the next route
// is tried) or decides: a solution, one step appended to the log (before the
// coefficient a, after the answer), or the proof that the equation has no
// solution there, the IntegrationError NonElementary. First the routes over
// Q(x): "risch_exp_rde" (the part of a that depends on x is a Q[x]
// polynomial, solve_poly_rde) and "risch_exp_rde_rational" (a Q(x) fraction,
// solve_rational_rde); both solvers are complete, so their "no solution" is a
// proof (core/risch/rde_result.hpp). Then the coefficient fields beyond Q(x)
// (exp_rde_coefficient_routes, exp_rde_routes.hpp: number fields, a
// logarithm, radicals). When no route applies the call ends with
// NotImplemented naming the coefficient; an undecided answer is
// NotImplemented too, never a verdict. A failure appends nothing. k = 0 is a
// broken caller contract (the caller integrates the part free of θ itself).
// A budget, when given, reaches the conversions and the solvers.
#pragma once

#include <cstdint>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

// exp(η)^k as an expression: the Integer 1 for k = 0, θ for k = 1, else the
// call exp(Mul[k, η]).
ExprId exp_power_expr(ExprPool& pool, int64_t k, ExprId eta, ExprId theta);

// The antiderivative of a·θ^k (θ the level's own exp node).
ExprId solve_exp_rde(ExprPool& pool, ExprId a, int64_t k, const QPoly& eta_prime, ExprId eta_prime_id, ExprId eta,
                     ExprId theta, ExprId x, DerivationLog& log, Budget* budget = nullptr);

}  // namespace quorvane
