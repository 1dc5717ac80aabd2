// Homotopy solving, first stage: a square polynomial system made ready to
// track, and the systems refused before any path is.
//
// Contract:
// - check_path_budget(system, opts): the paths of the first start system (the
//   mixed volume where prefer_polyhedral_start chooses the polyhedral start,
//   else the product of the total degrees, a constant counting 1) against
//   opts.max_bezout_paths (BezoutBudgetExceeded; a product past 64 bits
//   shows 18446744073709551615). Nothing else is done before it.
// - balanced_equations: each equation times the power of two that brings
//   its largest coefficient within a factor of four of 1, exactly (only
//   exponents change); a zero equation stays zero.
// - ScaledSystem: the variables replaced by x_k = 2^(s_k)·z_k and each
//   equation balanced, the powers s_k chosen by least squares on
//   log2 |coefficient| (with a small pull towards 0) so that every
//   coefficient is as near 1 as they can be together; exact. The tracker
//   and the settling of ends work in z, where solutions are of size about 1
//   wherever the caller's lie (10^8, 10^-5). |s_k| is at most 1000.
//   ScaledSystem(target, scales) takes the powers given (clamped the same).
// - moved_scales(scaled, where): the scales of a next run after one whose
//   paths failed, each s_k moved by log2 of the median size of the k-th
//   coordinate over `where` (the scaled points where they stopped), so that
//   those points come to size about 1: scales from the coefficients alone
//   can put every root near 0 (a grid of lines at 1 to 9 with slopes of
//   10^-3, at 2^-7), where paths close in on them only within 10^-12 of
//   t = 1. Absent unless some scale moves by 2 or more.
// - prepare_system(system, opts, budget) refuses with SingularJacobian
//   "singular Jacobian: the solution set is positive-dimensional (not
//   isolated points)" equations that share a factor of positive degree
//   (FLINT's gcd, each equation of total degree at most 256; a hypersurface
//   of solutions) and dependent equations (a Jacobian singular everywhere,
//   generic_jacobian.hpp) unless their Grevlex basis is the unit ideal,
//   which, like a nonzero constant equation, means no solution at all
//   (no_solution). Otherwise it holds the scaled system (twice: the
//   tracking's, which runs may move, and the coefficients' own, which the
//   certificates weigh by) and the balanced equations in the caller's
//   variables (the certificates').
// - Exact throughout; the budget is charged by the bases it forms.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

void check_path_budget(const std::vector<GbPoly>& system, const HomotopyOpts& opts);

std::vector<GbPoly> balanced_equations(const std::vector<GbPoly>& system);

struct ScaledSystem {
  std::vector<int64_t> scales;  // s_k
  std::vector<GbPoly> system;   // balanced, in z

  explicit ScaledSystem(const std::vector<GbPoly>& target);
  ScaledSystem(const std::vector<GbPoly>& target, std::vector<int64_t> powers);
  // x_k = 2^(s_k)·z_k, exact in doubles short of overflow.
  double unscaled(double z, size_t k) const;
};

struct PreparedSystem {
  bool no_solution = false;
  ScaledSystem scaled;  // the tracking's, which a run that loses paths moves
  // The scales from the coefficients alone, never moved: the weights that
  // the certificates on a scaled system measure coordinates by (a run's
  // moved scales follow where paths stopped, 2^-101 for a root at 0 beside
  // one at 19, and a region in them can span 10^25 in another coordinate).
  ScaledSystem by_coefficients;
  std::vector<GbPoly> balanced;  // the caller's variables
};

PreparedSystem prepare_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts, Budget* budget);

std::optional<std::vector<int64_t>> moved_scales(const ScaledSystem& scaled, const std::vector<ComplexPoint>& where);

}  // namespace quorvane
