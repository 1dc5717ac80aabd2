// LLL reduction with the exact reduction's decisions, taken in ball arithmetic.
//
// Contract: the same as reduce_integral_lll (integral_lll.hpp), whose rows,
// pass count, pass-limit failure and budget charges it reproduces exactly:
// each decision of the exact reduction (is |mu_kj| > 1/2, the nearest integer
// to mu_kj, does the Lovász condition hold at k) is taken here from an Arb
// ball enclosing the exact value, and only when the ball settles it: a ball
// for mu_kj holding no half-integer and below 2^3990 in magnitude (so the
// exact reduction rounds it exactly), a Lovász ball excluding zero. The basis
// and its Gram matrix are kept exactly; the Gram–Schmidt data are balls
// computed from the exact Gram matrix, row k afresh on each pass. An
// uncertain decision recomputes its row, then doubles the working precision;
// past a cap it hands the run to the exact reduction at the current rows, row
// and pass count (run_integral_lll), which then settles it and the rest.
// The exact reduction also starts the run and keeps it while its data stay
// narrow, where its incremental updates beat recomputing a row per pass.
#pragma once

#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/lattice/basis.hpp"

namespace quorvane {

// How a run went, for tests and benchmarks.
struct BallLllStats {
  static constexpr uint64_t kNever = ~uint64_t(0);
  uint64_t balls_from_pass = kNever;  // the pass at which the balls took the run
  uint64_t handover_pass = kNever;    // the pass at which they handed it back to the exact reduction
  bool handed_over = false;
  uint32_t final_precision = 0;  // bits of the balls when they finished or handed the run back
};

// Returns the number of passes. The exact reduction starts the run and keeps
// it while its data stay narrow (bases of nearly parallel rows, where it is
// the faster); `balls_from_start` gives the run to the balls from the first
// pass.
uint64_t reduce_lll_ball_decisions(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit,
                                   Budget* budget = nullptr, BallLllStats* stats = nullptr,
                                   bool balls_from_start = false);

}  // namespace quorvane
