// Homotopy solving, third stage: the paths of one run.
//
// Contract:
// - track_run(system, start, seed, endgame, opts, budget, stats) follows
//   every path of one start system of the (scaled) square system:
//   - StartSystem::TotalDegree: in projective space
//     (core/solver/projective_homotopy.hpp), γ = homotopy_gamma(seed) and the
//     patch from the same stream. An end is finite when its homogenising
//     coordinate is 10^3 times its own accuracy (the last Newton step, the
//     endgame's agreement) and 10^-14 of the point, else at infinity. Paths
//     that stand at one point where the endgame's zone starts (for a
//     generic γ every path stands at its own) are tracked again with steps
//     16 times shorter and a corrector 100 times stricter; of those that
//     still meet, one keeps its end and the others fail (a path that jumped
//     onto another's leaves some root unreached). With `endgame` false a
//     path that does not end at a regular root fails where the endgame
//     would start.
//   - StartSystem::Polyhedral (two equations in two variables whose
//     supports hold the origin, core/solver/polyhedral.hpp): the cells'
//     binomial starts, twisted from `seed`, tracked in affine coordinates;
//     a path that does not reach t = 1 fails.
//   Finite ends are affine points of the system's variables, in tracking
//   order; failures keep the first error and where each path stopped. stats counts paths, ends, ends at
//   infinity, failures and ends the endgame found.
// - homotopy_gamma(seed) = (cos θ, sin θ), θ = 2π·U for the first draw U of
//   the seed's stream (the default seed when absent).
// - total_degree_start_points(degrees): every combination of one d_i-th root
//   of unity per equation (θ_k = 2k/d·π), the first equation's root varying
//   slowest; none when a degree is 0.
// - Deterministic; the budget is charged by every path and may stop it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

struct HomotopyStats {
  bool polyhedral = false;    // whether a polyhedral run was tracked
  uint64_t paths = 0;         // start points tracked, over every run
  uint64_t endpoints = 0;     // paths that ended at a finite point
  uint64_t at_infinity = 0;   // paths that ended at infinity (projective runs)
  uint64_t failed = 0;        // paths that did not end
  uint64_t ended_by_endgame = 0;  // ends the Cauchy endgame found
  uint64_t ended_by_newton = 0;   // failed paths Newton ended at a simple root
  uint64_t nonreal = 0;       // distinct roots off the real line proven, over every run
  uint64_t duplicates = 0;    // ends at a root already proven
  uint64_t unresolved = 0;    // finite ends no proof made a simple root
  bool exact = false;         // the answer is the quotient's exact real solutions
};

enum class StartSystem { TotalDegree, Polyhedral };

struct TrackedRun {
  std::vector<ComplexPoint> ends;  // finite, in the system's variables
  // Where each failed path stopped (its affine point; none where it had
  // none), for the settling to try.
  std::vector<ComplexPoint> stops;
  uint64_t at_infinity = 0;
  uint64_t failed = 0;
  std::optional<HomotopyError> first_failure;
};

TrackedRun track_run(const std::vector<GbPoly>& system, StartSystem start, uint64_t seed, bool endgame,
                     const HomotopyOpts& opts, Budget* budget, HomotopyStats& stats);

Complex homotopy_gamma(std::optional<uint64_t> seed);
std::vector<ComplexPoint> total_degree_start_points(const std::vector<uint64_t>& degrees);

}  // namespace quorvane
