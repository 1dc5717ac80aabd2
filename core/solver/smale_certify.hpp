// Smale's alpha test at a real solution of a square polynomial system, and
// the enclosures it proves.
//
// Contract:
// - alpha_test(F, z, budget) is the one proof of the solver that a point
//   stands for a root: Smale's alpha test at the point z of C^n (a real
//   point has zero imaginary parts), every part a proven upper bound in Arb
//   balls. F(z) and J(z) are 128-bit balls at the exact point z; with the
//   double inverse Y of J's midpoints and θ = ‖I − Y·J(z)‖ (max norm),
//   β ≤ ‖Y·F(z)‖/(1 − θ) bounds the Newton step and ‖J⁻¹‖ ≤ ‖Y‖/(1 − θ).
//   γ is the largest (‖J⁻¹‖·w_k)^(1/(k − 1)) over every order k from 2 to
//   the degree, w_k ≥ ‖D^k F(z)‖/k! (a higher order can rule where the
//   second derivative is small: a point between clusters of roots): first
//   from each term's own Taylor coefficients at the largest |z_v| (cheap,
//   no cancellation), and where that does not prove the point, from the
//   Taylor expansion of F at z in balls, whose terms cancel as they do in F
//   (roots over many decades). α = β·γ below 0.125 (under alpha theory's
//   constant 0.1577) proves exactly one root in the polydisc of radius 2β
//   about z (max norm, radius rounded up), the Newton iterates from z
//   converging to it. `alpha` is absent when J's midpoints or a unit solve
//   are singular, +∞ when θ is not below 1.
// - certify_solution(F, x, prec) is that test at the real point x, with the
//   largest residual at x (in balls at the exact point, so a residual the
//   doubles would round to 0 is not hidden). A certified point's
//   enclosures are balls of radius 2β about its coordinates, with no cap;
//   the region holds one root, which is real (its conjugate lies in the
//   same region). A point that is not certified says so with enclosures of
//   infinite radius, which claim nothing.
// - Enclosures have precision prec (a ContractViolation for 0; callers check
//   it); the work is charged per term evaluated and per Taylor shift (d²/2
//   for a column of degree d), and the Budget, when given, may stop the
//   call.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

struct AlphaTest {
  std::optional<double> alpha;
  double radius = std::numeric_limits<double>::infinity();  // 2β where certified
  bool certified() const noexcept { return alpha && *alpha < 0.125; }
};

AlphaTest alpha_test(const std::vector<GbPoly>& system, const ComplexPoint& z, Budget* budget = nullptr);

CertifiedSolution certify_solution(const std::vector<GbPoly>& system, const std::vector<double>& x, uint32_t prec,
                                   Budget* budget = nullptr);

// The largest |f_i(x)| at the exact point x, each value rounded to its
// nearest double: the residual a returned point really has.
double exact_point_residual(const std::vector<GbPoly>& system, const std::vector<double>& x,
                            Budget* budget = nullptr);

// Up to sixteen Newton steps from x with F and J evaluated in 128-bit balls at
// the exact point, while they move it: where the rounding of a double
// evaluation exceeds the distance between roots (terms of 10^15 beside
// roots 10^-5 apart), or the size of the step alpha needs (a complex root
// of a system of height 1000, its coefficients cancelling to 10^-10 of
// their size), these steps still reach an approximate zero. x itself when J
// is singular or a step leaves the doubles. Charged per term. The same at a
// point of C^n.
std::vector<double> polish_in_balls(const std::vector<GbPoly>& system, std::vector<double> x,
                                    Budget* budget = nullptr);
ComplexPoint polish_in_balls(const std::vector<GbPoly>& system, ComplexPoint z, Budget* budget = nullptr);

}  // namespace quorvane
