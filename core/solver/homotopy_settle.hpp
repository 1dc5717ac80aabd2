// Homotopy solving, fourth stage: the finite ends of a run as points and
// multiplicities.
//
// Contract:
// - settle_ends(f, ends, opts, budget) polishes each end (points of the
//   scaled system f) by complex Newton while its steps shrink by at least
//   a tenth (at most opts.max_newton_iters), keeping the point of the
//   smallest residual on the way: the tracker's last corrector leaves an
//   end near an ill-conditioned root 10^-5 off it, enough for a real root
//   to look complex.
// - An end whose Newton step is then below 10^-11 of its size, or of 1 below
//   1 (rounding alone by a simple root, also at 0, where the step is the
//   point's own noise), is a candidate simple root, in tracking order; a
//   multiple root's ends that Newton halved all the way down to rounding
//   can pass too, and the certificates turn them down. The other ends (a root of
//   multiplicity m is the end of m paths, and Newton only halves its
//   distance to it; or no root at all) are grouped into clusters, each end
//   joining the first cluster whose first end lies within 10^-2 of its size
//   (of 1 below 1) when F stays at its rounding between them: a cluster's
//   size is the multiplicity the paths give its point, and its point is
//   their mean; it keeps its ends, which the certificates try as well (two
//   simple roots 10^-5 of their size apart, whose conditioning leaves
//   Newton's step at 10^-11, look like one double root). Nothing here is
//   proven; the certificates decide.
// - Where a failed path stopped is polished the same way: when that ends
//   within 10^-1 of its size (of 1 below 1) at a candidate simple root, the
//   path counts as ended there (it stopped short of t = 1 by a root the
//   tracker's steps could not close in on: 2000 roots of x^2000 − 2 on one
//   circle); otherwise it stays lost.
// - The budget is charged per Newton step.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

struct EndCluster {
  ComplexPoint point;  // the mean of its ends
  uint64_t ends = 0;
  std::vector<ComplexPoint> members;  // its ends, polished
};

struct SettledRun {
  std::vector<ComplexPoint> simple;
  std::vector<EndCluster> clusters;
  uint64_t ended_by_newton = 0;  // failed paths ended at a candidate simple root
  uint64_t lost = 0;             // failed paths that stay lost
};

SettledRun settle_ends(const CompiledSystem& f, std::vector<ComplexPoint> ends, std::vector<ComplexPoint> stops,
                       uint64_t failed, const HomotopyOpts& opts, Budget* budget);

// The Newton polish of one end (the first item above); returns the smallest
// scaled residual met.
double polish_end(const CompiledSystem& f, ComplexPoint& x, uint64_t cap, Budget* budget);

}  // namespace quorvane
