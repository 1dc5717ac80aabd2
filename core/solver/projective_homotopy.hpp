// The total-degree homotopy in projective space on a random affine patch,
// and the Cauchy endgame that ends its paths.
//
// Contract:
// - homogenise(F) turns each F_i of total degree d_i (a constant counts as
//   degree 1, as in the start system) into w^(d_i)·F_i(x/w), a form in the
//   n + 1 variables (x_1, ..., x_n, w), w last; exactly.
// - ProjectiveHomotopy: unknowns z = (x, w), n + 1 equations: for i < n
//   H_i(z, t) = (1 − t)·γ·(x_i^(d_i) − w^(d_i)) + t·F_i^h(z), and the patch
//   a·z − 1 = 0, for complex t. A path that goes to infinity in x stays
//   bounded on the patch and ends where w = 0; a path to a root however far
//   ends where w is small but not 0. So the ends are told apart by w against
//   the point, not by their size. It refers to the compiled forms, which
//   must outlive it.
// - track_projective_path follows one start point to t = 1
//   (core/solver/path_tracker.hpp on [0, 1 − s_E] and [1 − s_E, 1], each
//   with the steps in t of the options) and polishes the end by Newton at
//   t = 1. An end where Newton does not close in quadratically (a multiple
//   root, a singular point at infinity), or a path that fails past 1 − s_E,
//   is ended by the Cauchy endgame from 1 − s_E instead: t goes round 1 at
//   radii r shrinking from s_E, the path is followed until it closes (after
//   c loops, its cycle number), and the mean of samples equally spaced over
//   the c loops estimates the end (the Cauchy integral of the path's
//   Puiseux series in (1 − t)^(1/c)); the end is the estimate once two radii
//   agree. The end is a point on the patch, with its cycle number, whether
//   it is regular (Newton at t = 1 closed in on it quadratically), how far
//   from the end it may be, and the path's point at t = 1 − s_E.
// - Failures: the tracker's on [0, 1 − s_E] or on the endgame's radial
//   stretches, or PathTrackerFailed "corrector" when the endgame does not
//   converge down to its smallest radius and the path, followed on inwards
//   along real t to 1 − t = 10^-15, meets no regular root there (Newton at
//   t = 1 closing in quadratically ends it as one).
// - Without the endgame (`endgame` false) only regular ends are returned
//   (Newton at t = 1 closing in, also after the descent along real t); any
//   other path fails with PathTrackerFailed "corrector" where the endgame
//   would start. For a caller whose exact count of finite solutions decides
//   whether the regular ends are all of them.
// - The Budget, when given, is charged the work of every evaluation.
//   Nothing survives a call.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

// The degrees of the start system: each equation's total degree, 1 for a
// constant.
std::vector<uint64_t> start_degrees(const std::vector<GbPoly>& system);

// w^(d_i)·F_i(x/w) with d_i from start_degrees, in n + 1 variables, w last.
std::vector<GbPoly> homogenise(const std::vector<GbPoly>& system);

// count coefficients of modulus 1/√count, their angles the next draws of
// the seed's stream after γ's (the same on every platform).
std::vector<Complex> random_patch(size_t count, uint64_t seed);

class ProjectiveHomotopy {
 public:
  // `forms`: the homogenised system compiled with n + 1 columns.
  ProjectiveHomotopy(const CompiledSystem& forms, std::vector<uint64_t> degrees, Complex gamma,
                     std::vector<Complex> patch);
  size_t size() const noexcept { return degrees_.size() + 1; }
  // H(z, t); with `magnitude`, the size of the terms of each component.
  void value(const ComplexPoint& z, Complex t, std::vector<Complex>& out, std::vector<double>* magnitude = nullptr) const;
  void jacobian(const ComplexPoint& z, Complex t, ComplexMatrix& out) const;
  // ∂H/∂t, which does not depend on t.
  void t_derivative(const ComplexPoint& z, std::vector<Complex>& out) const;
  uint64_t cost() const noexcept { return forms_.cost() + 2 * size(); }
  // z scaled onto the patch (z must not lie on a·z = 0).
  ComplexPoint on_patch(ComplexPoint z) const;

 private:
  const CompiledSystem& forms_;
  std::vector<uint64_t> degrees_;
  Complex gamma_;
  std::vector<Complex> patch_;
  mutable ComplexMatrix scratch_matrix_;
};

struct ProjectiveEnd {
  ComplexPoint point;  // on the patch
  uint32_t cycle = 1;  // the winding number the endgame found (1 when it did not run)
  bool regular = false;  // Newton at t = 1 closed in on it quadratically
  bool by_endgame = false;
  // How far the point may be from the end: the last Newton step of a
  // regular end, else the endgame's last two estimates' distance.
  double accuracy = 0.0;
  // The path's point at t = 1 − s_E, where for a generic γ every path
  // stands at its own regular point: two ends that share it are one path
  // tracked twice (a jump), and some other path's end is missing.
  ComplexPoint zone_entry;
};

using ProjectiveOutcome = std::variant<ProjectiveEnd, HomotopyError>;

// `start`: the start point on the patch. With `stopped`, a failure also
// writes the point nearest t = 1 the path reached (where the tracker
// stopped, or its end at t = 1 that the endgame could not settle).
ProjectiveOutcome track_projective_path(const ProjectiveHomotopy& h, const ComplexPoint& start,
                                        const HomotopyOpts& opts, Budget* budget = nullptr,
                                        ComplexPoint* stopped = nullptr, bool endgame = true);

}  // namespace quorvane
