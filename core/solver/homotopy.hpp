// Numerical solving of square polynomial systems by homotopy continuation:
// the pipeline of its stages, each a file with its own contract.
//
// Contract:
// - solve_homotopy(pool, equations, vars, opts) reads each equation e as
//   e = 0 over `vars` (n equations in n variables, else the wrapped
//   SolverError EquationCountMismatch; the first equation that is not a
//   polynomial in them, the wrapped NotPolynomial) and solves the system:
//   1. The path budget (homotopy_prepare.hpp) before anything else.
//   2. One equation in one variable of degree 1 to 1000 tracks no path: its
//      real roots are isolated exactly (core/solver/univariate_roots.hpp),
//      each distinct root once at the double nearest it, and roots that
//      share one double once at that double; every enclosure is the exact
//      interval of its roots widened to the double. A simple root alone at
//      its double is certified when alpha holds there and its region meets
//      no other root's interval. A root past the doubles' range is refused
//      (PathTrackerFailed, "a real solution lies past the double range").
//      Other degrees and an isolation past its work cap go by the stages
//      below.
//   3. prepare (homotopy_prepare.hpp): common factors and dependent
//      equations refused, no solution at all answered [], the scaled system.
//   4. count (homotopy_count.hpp): the exact Grevlex basis within its
//      allowance; a positive-dimensional solution set refused, the unit
//      ideal answered [], else the finite solutions with multiplicity.
//   5. Up to three runs (the seed plus a fixed step each time): track
//      (homotopy_track.hpp; the polyhedral start first where it is
//      preferred, then the total-degree start in projective space, with the
//      Cauchy endgame for a system without a count, and for a counted one
//      after a run that lost paths: a path into two simple roots 10^-5
//      apart fails without it; a run that lost paths also moves the next
//      run's scales towards where its ends, or else its stops, lie,
//      moved_scales in homotopy_prepare.hpp), settle
//      (homotopy_settle.hpp), certify (homotopy_certify.hpp) and account
//      (homotopy_account.hpp): a counted system answers with its proven real
//      roots when its proven roots are all its solutions, and otherwise
//      (an end at a root no proof makes simple, or paths lost) with its
//      exact real solutions (the quotient's univariate representation),
//      another run where they are out of reach; a system without a count
//      answers when its run
//      proved every end a distinct simple root and lost no path, and forms
//      its count with a wider allowance (kWiderCountWork) where an end is at
//      a root no proof makes simple, or before it gives up. Between runs
//      the wider count and the exact solutions take at most a multiple of
//      the runs' own work (guarded_allowance in homotopy_count.hpp); after
//      the last run their usual allowances alone.
//   6. A call that no run and no count answers fails with the first path's
//      error (PathTrackerFailed), or PathTrackerFailed "corrector"; one
//      whose exact real solutions hold a coordinate past the doubles' range
//      is refused as in 2.
// - What is returned: every point a proven root within its enclosures.
//   smale_certified points are simple real roots (alpha); the others are
//   real roots that the exact representation or isolation located, alpha
//   not applying (multiple roots) or not succeeding at doubles. With an
//   exact count the points are all the real solutions, each once, and
//   solutions that share every double once at those doubles; without
//   one a real root whose path was taken for one going to infinity can be
//   missing, with no error. No real solution is an empty list.
// - Deterministic: the same inputs and options give the same result. The
//   Budget, when given, is charged by every stage and may stop the call;
//   HomotopyStats, when given, receives the counts of the runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/homotopy_track.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

std::vector<CertifiedSolution> solve_homotopy(const ExprPool& pool, const std::vector<ExprId>& equations,
                                              const std::vector<ExprId>& vars, const HomotopyOpts& opts,
                                              Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// The same from polynomials already converted (n polynomials in n variables).
std::vector<CertifiedSolution> solve_homotopy_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                                     Budget* budget = nullptr, HomotopyStats* stats = nullptr);

// The finite end of every path of one run with the endgame, in tracking
// order and in the caller's variables (the path budget, the refusals of
// the prepare stage and the first start system's choice as above; none
// where the system has no solution).
std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                             Budget* budget = nullptr, HomotopyStats* stats = nullptr);

}  // namespace quorvane
