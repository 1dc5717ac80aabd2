// Smale's alpha test at a real solution of a square polynomial system, and
// the enclosures it proves.
//
// Contract:
// - certify_solution(F, x, prec) measures the largest residual at x (in
//   balls at the exact point x, so a residual the doubles would round to 0
//   is not hidden) and bounds α = β·γ in the max norm: β the length of the
//   Newton step, γ the largest (‖J⁻¹‖·‖D^k F(x)‖/k!)^(1/(k − 1)) over every
//   order k from 2 to the degree (a higher order can rule where the second
//   derivative is small: a point between clusters of roots). x is certified
//   when the bound is below 0.125, under alpha theory's constant 0.1577.
// - Every part is a proven upper bound: F(x), J(x) and the Taylor
//   coefficients of F at x are 128-bit balls at the exact point x; with the
//   double inverse Y and θ = ‖I − Y·J(x)‖, β ≤ ‖Y·F(x)‖/(1 − θ) and
//   ‖J⁻¹‖ ≤ ‖Y‖/(1 − θ), so the rounding of the double evaluation cannot
//   hide a residual; ‖D^k F(x)‖/k! is at most the sum of the sizes of the
//   Taylor coefficients of order k. When θ is not below 1 no bound exists
//   and the point is not certified.
// - A certified point's enclosures are balls of radius 2β (rounded up) about
//   its coordinates, the distance within which alpha theory places the root,
//   with no cap; a point that is not certified says so with enclosures of
//   infinite radius, which claim nothing.
// - smale_alpha is absent when J or one of the unit solves is singular.
// - Enclosures have precision prec (a ContractViolation for 0; callers check
//   it); the work is the Taylor expansion at x, one shift per variable:
//   d²/2 ball products for a dense column of degree d, e per term of
//   degree e for a sparse one. The Budget, when given, is charged per pass
//   and may stop the call.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget = nullptr);

// F(x) at the exact point x in 128-bit balls: each equation's value
// rounded to the nearest double, and an upper bound of the sum of the sizes
// of its terms (the scale against which the value is a root's). Charged per
// term.
struct ResidualInBalls {
  std::vector<double> values;
  std::vector<double> magnitudes;
};
ResidualInBalls residual_in_balls(const std::vector<GbPoly>& system, const std::vector<double>& x,
                                  Budget* budget = nullptr);
// The largest |f_i(x)| of residual_in_balls: the residual a returned point
// really has.
double exact_point_residual(const std::vector<GbPoly>& system, const std::vector<double>& x,
                            Budget* budget = nullptr);

// Up to sixteen Newton steps from x with F and J evaluated in 128-bit balls at
// the exact point, while they move it: where the rounding of a double
// evaluation exceeds the distance between roots (terms of 10^15 beside
// roots 10^-5 apart), these steps still reach an approximate zero. x itself
// when J is singular or a step leaves the doubles. Charged per term.
std::vector<double> polish_in_balls(const std::vector<GbPoly>& system, std::vector<double> x,
                                    Budget* budget = nullptr);

}  // namespace quorvane
