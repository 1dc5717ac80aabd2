// Smale's alpha test at a real solution of a square polynomial system, and
// the enclosures it proves.
//
// Contract:
// - certify_solution(F, x, prec) measures the largest residual at x (double
//   evaluation), estimates α = β·(√n·(N·M)) with β the length (max norm) of
//   the Newton step, N the largest absolute column sum of J⁻¹ and M the
//   largest second derivative of F at x, and certifies x when α < 0.125.
// - β is a proven upper bound of the Newton step: F(x) and J(x) are evaluated
//   in 128-bit balls at the exact point x and the step is bounded through
//   the double inverse Y as ‖Y·F(x)‖/(1 − ‖I − Y·J(x)‖), so the rounding of
//   the double evaluation cannot hide a residual. When ‖I − Y·J(x)‖ is not
//   below 1 no bound exists and the point is not certified.
// - A certified point's enclosures are balls of radius 2β (rounded up) about
//   its coordinates, the distance within which alpha theory places the root,
//   with no cap; a point that is not certified says so with enclosures of
//   infinite radius, which claim nothing.
// - smale_alpha is absent when J or one of the unit solves is singular.
// - Enclosures have precision prec (a ContractViolation for 0; callers check
//   it); the work grows with the n³ second derivatives formed exactly (none
//   of a vanishing first derivative). The Budget, when given, is charged
//   per derivative and may stop the call.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget = nullptr);

}  // namespace quorvane
