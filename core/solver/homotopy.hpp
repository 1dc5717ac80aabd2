// Numerical solving of square polynomial systems by homotopy continuation.
//
// Contract:
// - solve_homotopy(pool, equations, vars, opts) reads each equation e as
//   e = 0 over `vars` (n equations in n variables, else the wrapped
//   SolverError EquationCountMismatch; the first equation that is not a
//   polynomial in them, the wrapped NotPolynomial), counts the paths of its
//   start system and refuses more than opts.max_bezout_paths before tracking
//   any (BezoutBudgetExceeded; a product of degrees past 64 bits shows
//   18446744073709551615). Each equation counts with its total degree, a
//   constant with 1.
// - Start system: for two equations in two variables whose supports hold the
//   origin and whose mixed volume is below the Bézout number, the polyhedral
//   start (core/solver/polyhedral.hpp, as many paths as the mixed volume);
//   otherwise the total-degree start x_i^(d_i) − 1 with one complex γ of
//   modulus 1 drawn from gamma_angle_seed (homotopy_gamma). Either way, for a
//   system whose isolated solutions are all nonsingular, every one of them is
//   the end of some path.
// - Equations whose Jacobian is singular everywhere (dependent equations: a
//   zero one, [x·y, x·y]) have no isolated solution and are refused with
//   SingularJacobian after the path count is checked (generic_jacobian.hpp),
//   unless a Groebner basis shows they have no solution at all ([x·y − 1,
//   x·y − 2]): that is the empty list, as for a system with a nonzero
//   constant equation. When an endpoint is a root with a singular Jacobian
//   or a path is lost, the same Groebner basis decides: a system with a
//   curve of solutions ([x − 1, (x − 1)·(y² − 4)], whose Jacobian is
//   singular only on the line x = 1) is refused with SingularJacobian, one
//   with no solution is the empty list.
// - Scale: the variables are replaced by x_k = 2^(s_k)·z_k and each equation
//   multiplied by a power of two, the powers chosen by least squares so that
//   every coefficient is as near 1 as they can be together (exact: only
//   exponents change). Paths, polishing and refinement work on the z
//   system, whose solutions are of size about 1 wherever the caller's lie
//   (10^8 or 10^-5); certificates and duplicates work on the caller's
//   variables with the equations balanced,
//   max_residual on the caller's equations.
// - Every path is tracked (core/solver/path_tracker.hpp); its endpoint is
//   polished by complex Newton on F while the steps contract (at most
//   max_newton_iters; by a fixed ratio is enough, as by a multiple root).
//   Non-real endpoints with F at the level of its rounding all the way
//   between them (and Newton still moving them) met one multiple root:
//   they count as one point, their mean, which is real when F is rounding
//   alone at its real part (a triple root at 10^8 is found, not dropped as
//   complex). Unless the real part of one of them or of their mean
//   certifies (after Newton in balls) as a simple root: then they were
//   simple roots closer than doubles tell apart, and the distinct roots
//   certified from them are kept when they are at least as many as the
//   ends one run brought there; otherwise the call fails with
//   PathTrackerFailed "corrector".
//   Real endpoints stand alone: in doubles a multiple root is not
//   told from simple roots as close; its points are uncertified, and those
//   within dedup_tol of their size are one (below).
//   A failed path is polished the same way from where it stopped: when that
//   reaches a root of F within 8·corrector_tol (a multiple root, which the
//   tracker's tests refuse near t = 1) near where it stopped, or a root
//   whose Jacobian is singular, that is its endpoint; else, unless it grew
//   towards infinity along a common zero of the equations' parts of top
//   degree (a solution at infinity, dropped; such a zero is checked to
//   exist, exactly), the path is lost. A run is complete when the
//   distinct simple roots its ends and those of earlier runs reached, with
//   its ends at roots that are not simple, are as many as its paths that
//   did not diverge: a simple root is the end of exactly one path, so fewer
//   means a path was lost or jumped onto another's root (an end that
//   Newton shows is no root counts for nothing). Until a run is complete,
//   all paths are tracked again with
//   another γ (the seed plus a fixed step), up to three runs, then three
//   more from the total-degree start where the polyhedral one ran first
//   (within max_bezout_paths). When every run loses a path, the system is
//   solved again (twice at most) at scales moved towards where the lost
//   path stopped; the answer is the first attempt's solutions with the new
//   certified ones, when these are as many as the paths lost and every
//   solution is certified. Otherwise the call fails with the lost path's
//   own error: no solution is dropped silently. An endpoint
//   whose coordinates all have imaginary parts below 1e-6 of their size (of
//   1 for sizes below 1) is refined by real Newton iteration (refine_tol,
//   max_newton_iters); non-real endpoints and failed refinements are
//   dropped, and so is a refined point where F is not below refine_tol
//   against the size of its terms (each coordinate counted at least at the
//   rounding of the point's size, so a zero coordinate met as noise is no
//   obstacle) unless Newton still contracted on it (a multiple root at 0)
//   or alpha certifies it (a simple root). Each point is certified
//   (core/solver/smale_certify.hpp) and dropped when it is one root with a
//   solution kept earlier: two certified simple roots are one exactly when
//   their enclosures overlap (disjoint ones hold two roots, however close
//   against dedup_tol); a point alpha does not certify at first is moved by
//   Newton steps in balls (polish_in_balls) and certified there if it can
//   be; an end whose imaginary parts are within 10^-3 of its size counts,
//   after every real end, as real when alpha certifies at its real part a
//   real root no real end reached; two points
//   not both certified are one when every coordinate is within dedup_tol of
//   its size, or of its scaled variable's unit where that is larger, and
//   beside a certified point also within 0.01/γ of it (a NaN never is); two
//   ends of one run certified at one simple root fail the call (a path
//   jumped). The list is sorted by
//   coordinates, lexicographically and stably. No real solution is an
//   empty list; a multiple root comes back uncertified, once when its path
//   ends agree within that distance (a double root at 10^8 does; a triple
//   root's ends, known to about 10^-5 of its size, may not).
// - Deterministic: the same inputs and options give the same result. The
//   Budget, when given, is charged by the conversion and every path and may
//   stop the call; HomotopyStats, when given, receives the counts of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

struct HomotopyStats {
  bool polyhedral = false;     // which start system ran
  uint64_t paths = 0;          // start points tracked
  uint64_t endpoints = 0;      // paths that reached t = 1
  uint64_t failed = 0;         // paths that did not
  uint64_t ended_by_newton = 0;  // failed paths that Newton on the target ended at a root
  uint64_t nonreal = 0;        // endpoints with a coordinate off the real line
  uint64_t refine_failed = 0;  // real endpoints whose refinement failed
  uint64_t duplicates = 0;     // refined solutions dropped as seen before
};

std::vector<CertifiedSolution> solve_homotopy(const ExprPool& pool, const std::vector<ExprId>& equations,
                                              const std::vector<ExprId>& vars, const HomotopyOpts& opts,
                                              Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// The same from polynomials already converted (n polynomials in n variables).
std::vector<CertifiedSolution> solve_homotopy_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                                     Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// The endpoint of every path that reaches t = 1, in tracking order and in
// the caller's variables (the scaling, the start system's choice, the budget
// check and the refusal of dependent equations as above).
std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                             Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// γ = (cos θ, sin θ), θ = 2π·U for the first draw U of the seed's stream
// (the default seed when absent).
Complex homotopy_gamma(std::optional<uint64_t> seed);
// Every combination of one d_i-th root of unity per equation (θ_k = 2k/d·π),
// the first equation's root varying slowest.
std::vector<ComplexPoint> total_degree_start_points(const std::vector<uint64_t>& degrees);

}  // namespace quorvane
