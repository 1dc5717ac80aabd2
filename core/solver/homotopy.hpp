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
// - One equation in one variable of degree 1 to 1000 tracks no path: its
//   real roots are isolated exactly (core/solver/univariate_roots.hpp), each
//   distinct root once, at the double nearest it, certified when simple,
//   uncertified when multiple; two roots at one double fail the call
//   (PathTrackerFailed). Other degrees, a root past the doubles' range and
//   an isolation past its work cap go by the paths below.
// - Start system: for two equations in two variables whose supports hold the
//   origin and whose mixed volume is below the Bézout number, the polyhedral
//   start (core/solver/polyhedral.hpp, as many paths as the mixed volume,
//   tracked in affine coordinates); otherwise the total-degree start
//   x_i^(d_i) − 1 tracked in projective space
//   (core/solver/projective_homotopy.hpp): the equations homogenised, a
//   random affine patch fixed, one complex γ of modulus 1 drawn from
//   gamma_angle_seed (homotopy_gamma) and the patch from the same stream.
//   There every path stays bounded; an end where Newton at t = 1 does not
//   settle (a multiple root, a singular point at infinity) is found by the
//   Cauchy endgame, and an end is at infinity when its homogenising
//   coordinate is not clearly above its own accuracy and the rounding of
//   the point: the judgement does not hang on how large a root is, nor on
//   the order of the equations.
// - Solutions that are not isolated: dependent equations (a Jacobian
//   singular everywhere: a zero one, [x·y, x·y]) and, for a small system
//   (at most 64 total-degree paths), any ideal that the exact Grevlex basis
//   shows not zero-dimensional (a curve, reduced or not: [(x − 3)²,
//   (x − 3)·(y + 3)]) are refused with SingularJacobian
//   "singular Jacobian: the solution set is positive-dimensional (not
//   isolated points)", unless the basis shows no solution at all ([x·y − 1,
//   x·y − 2]: the empty list). A larger system is asked the same of its
//   basis when an end is a root that is not simple or a path is lost.
// - A small system's run answers only when its finite ends are exactly as
//   many as the finite solutions with their multiplicities (the dimension
//   of the quotient by the exact basis), each end a root: one that looks
//   simple settles under Newton with exact residuals (doubles see roots
//   along curves where F cancels to 10^-11 of its terms, and none is
//   there), no two simple ends meet, and the other ends form clusters (each
//   end beside another, or within 10^-2 of its size with F rounding alone
//   between), as many clusters and simple ends together as the radical's
//   quotient says distinct roots (formed only then). Paths that fail near
//   t = 1 are ended by Newton from where they stopped. The simple roots
//   settled by every run and attempt are kept: when they are as many as the
//   finite solutions they are all of them (roots at 10^6 met at one scale,
//   roots near 10^-6 beside them at another), and every real one must come
//   back certified. A larger system of the total-degree start whose Grevlex
//   basis comes within 10^4 units of work per path, and shows fewer finite
//   solutions than paths, is first tracked once without the endgame: when
//   its regular ends alone are the roots by the small system's test (as
//   many distinct simple roots as the count), they are the answer.
//   Otherwise, and for any other larger system, a run answers when no path
//   is lost and the distinct simple roots of every run so far, with this run's ends at
//   roots that are not simple, are as many as its finite ends (a path that
//   jumped onto another's root leaves them short). A run that does not
//   answer is tracked again with another γ and patch (the seed plus a fixed
//   step), three runs in all, from the polyhedral start then the total-degree
//   one; at scales that suit its roots badly (the median of where its paths
//   stopped or ended, or the end at infinity nearest a finite one, 4 or
//   more times off in some variable) the call moves on at once to solve
//   again at scales moved there (twice at most), whose certified new roots
//   fill the lost paths' places, or whose run that loses nothing is the
//   answer (with the first attempt's certified roots). Otherwise a small
//   system whose Grevlex basis comes within 10^5 units of work per path
//   is solved once more about the mean of its finite solutions (the trace
//   of each variable's multiplication over the quotient, rounded to 24
//   significant bits): x = c + u, exactly, and every point found there
//   certified again at its double in the caller's variables (or, where
//   their doubles are too coarse for alpha, by the translated system's
//   enclosure widened to hold that double); that attempt answers only when
//   it loses no path, every point is certified, and no two meet. Otherwise
//   the call fails with the first lost path's error: no solution is
//   dropped silently.
// - Scale: the variables are replaced by x_k = 2^(s_k)·z_k and each equation
//   multiplied by a power of two, the powers chosen by least squares so that
//   every coefficient is as near 1 as they can be together (exact: only
//   exponents change). Paths, polishing and refinement work on the z
//   system, whose solutions are of size about 1 wherever the caller's lie
//   (10^8 or 10^-5); certificates and duplicates work on the caller's
//   variables with the equations balanced,
//   max_residual on the caller's equations.
// - The finite ends of the run that accounts for every root, in the scaled
//   variables, are polished by complex Newton on F while the steps contract
//   (at most max_newton_iters). Non-real ends with F at the level of its
//   rounding all the way between them (and Newton still moving them) met
//   one multiple root: they count as one point, their mean, which is real
//   when F is rounding alone at its real part. Unless the real part of one
//   of them or of their mean certifies (after Newton in balls) as a simple
//   root: then they were simple roots closer than doubles tell apart, and
//   the distinct roots certified from them are kept when they are at least
//   as many as the ends; otherwise the run fails. Real ends stand alone. An
//   end whose coordinates all have imaginary parts below 1e-6 of their size
//   (of 1 for sizes below 1) is refined by real Newton iteration
//   (refine_tol, max_newton_iters); non-real ends and failed refinements are
//   dropped, and so is a refined point where F is not below refine_tol
//   against the size of its terms (each coordinate counted at least at the
//   rounding of the point's size, so a zero coordinate met as noise is no
//   obstacle) unless Newton still contracted on it (a multiple root at 0)
//   or alpha certifies it (a simple root). Each point is certified
//   (core/solver/smale_certify.hpp) and dropped when it is one root with a
//   solution kept earlier: two certified simple roots are one exactly when
//   their enclosures overlap (disjoint ones hold two roots, however close
//   against dedup_tol); a point alpha does not certify at first, or
//   certifies only with an enclosure wider than its rounding, is moved by
//   Newton steps in balls (polish_in_balls) and certified there if it can
//   be; an end whose imaginary parts are within 10^-3 of its size counts,
//   after every real end, as real when alpha certifies at its real part a
//   real root no real end reached; two points not both certified are one
//   when every coordinate is within dedup_tol of its size, or of its scaled
//   variable's unit where that is larger, and beside a certified point also
//   within 0.01/γ of it (a NaN never is). An uncertified point is returned
//   only when it is a root within its rounding: F at the exact point, in
//   balls, within 10^-9 of the size of its terms; otherwise the run fails.
//   max_residual is the largest |f_i| at the returned point, evaluated in
//   balls at that exact point (not in doubles, which may round it to 0).
//   The list is sorted by
//   coordinates, lexicographically and stably. No real solution is an
//   empty list; a multiple root comes back once, uncertified.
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
  bool polyhedral = false;     // whether a polyhedral run was tracked
  uint64_t paths = 0;          // start points tracked, over every run
  uint64_t endpoints = 0;      // paths that ended at a finite point
  uint64_t at_infinity = 0;    // paths that ended at infinity (projective runs)
  uint64_t failed = 0;         // paths that did not end
  uint64_t ended_by_newton = 0;  // failed paths that Newton on the target ended at a root
  uint64_t ended_by_endgame = 0;  // ends the Cauchy endgame found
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

// The finite end of every path of one run, in tracking order and in the
// caller's variables (the scaling, the first start system's choice, the
// budget check and the refusal of dependent equations as above).
std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                             Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// γ = (cos θ, sin θ), θ = 2π·U for the first draw U of the seed's stream
// (the default seed when absent).
Complex homotopy_gamma(std::optional<uint64_t> seed);
// Every combination of one d_i-th root of unity per equation (θ_k = 2k/d·π),
// the first equation's root varying slowest.
std::vector<ComplexPoint> total_degree_start_points(const std::vector<uint64_t>& degrees);

}  // namespace quorvane
