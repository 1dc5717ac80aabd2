// Homotopy solving, last stage: the counts against the roots a run proved.
//
// Contract:
// - judge_run(count, settled, tally, proven), after a run whose settled
//   ends gave `tally` and the proven roots of every run so far `proven`:
//   - With an exact count: Answer when the proven distinct roots (certified
//     real ones and polydiscs off the real line, pairwise disjoint) are as
//     many as the finite solutions counted with their multiplicities: every
//     solution is then simple and proven, and the real ones are all the
//     real solutions. Otherwise Exact where an end is at a root no proof
//     made simple (a multiple root, one too ill-conditioned for the
//     doubles): the answer is the quotient's exact real solutions; Retry
//     where paths were only lost or met (another run may prove the rest).
//   - Without one: Answer when no path failed and every finite end is a
//     proven simple root, no two ends at one (a path that jumped onto
//     another's leaves a root unreached). Widen when some end is at a root
//     no proof makes simple (a multiple root, a curve of solutions): only
//     an exact count can account for it. Retry otherwise.
//   Without an exact count an answer can miss a root whose path was taken
//   for one going to infinity: nothing in the run tells it.
// - answer_from_quotient(exact, prepared, opts, budget): one point per exact
//   real solution, at the doubles nearest its coordinates (the middles of
//   their balls): certified there by certify_real_root, or for a simple
//   solution by certify_exact_point at the middles themselves (its region
//   holds one real root, which is this solution when no other solution's
//   balls meet the region; otherwise the answer is absent), or else
//   uncertified (a multiple root, or a simple one too ill-conditioned for
//   alpha) with the exact balls, widened to hold the point, for
//   enclosures. A coordinate beyond the doubles' range is refused
//   (homotopy_past_double_range): no double stands for it.
// - finished(solutions, system, opts, budget): enclosures at
//   certify_prec_bits (widened where the midpoint needs it), a coordinate
//   whose enclosure holds 0 at 0.0 (not the noise Newton left there), the
//   residual of the caller's equations at each point (exact_point_residual),
//   sorted by coordinates lexicographically and stably (a NaN compares as
//   equal).
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_certify.hpp"
#include "core/solver/homotopy_count.hpp"
#include "core/solver/homotopy_settle.hpp"
#include "core/solver/homotopy_track.hpp"

namespace quorvane {

// What the call does after a run: answer with the proven real roots, with
// the exact real solutions, form the count with the wider allowance, or run
// again.
enum class AfterRun { Answer, Exact, Widen, Retry };

AfterRun judge_run(const SolutionCount* count, const SettledRun& settled, const ProvenRoots::RunTally& tally,
                  const ProvenRoots& proven);

std::optional<std::vector<CertifiedSolution>> answer_from_quotient(const std::vector<ExactRealSolution>& exact,
                                                                   const PreparedSystem& prepared,
                                                                   const HomotopyOpts& opts, Budget* budget);

std::vector<CertifiedSolution> finished(std::vector<CertifiedSolution> solutions, const std::vector<GbPoly>& system,
                                        const HomotopyOpts& opts, Budget* budget);

}  // namespace quorvane
