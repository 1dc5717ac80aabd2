// Homotopy solving, last stage: the roots a run proved, kept over the runs,
// against the counts.
//
// Contract:
// - ProvenRoots::add(prepared, ends, opts, budget) proves the candidate
//   simple roots of one run (settled ends of the scaled system) and keeps
//   the new ones beside those of earlier runs: an end real to
//   10^-6 of its size is refined by real Newton (refine_tol,
//   max_newton_iters), brought to the caller's variables and certified;
//   any other end, or a real one alpha does not certify, is tested by alpha
//   at the complex point itself (alpha_test, core/solver/smale_certify.hpp),
//   on the scaled system, and where that fails at the point Newton in balls
//   reaches from it (polish_in_balls) when within 10^-3 of its size: its
//   polydisc of radius 2β holds exactly one root.
//   A polydisc without a real point holds a root off the real line (kept in
//   the caller's variables, its radii widened by their rounding); one that
//   meets the real line is taken for the real root that alpha certifies at
//   the end's real part inside it, or left unresolved.
//   Two certified real roots whose enclosures (at bits, at least 53) meet,
//   or two polydiscs off the real line that meet, are one root: the later
//   end adds no root, and is a duplicate when an end of the same run
//   reached that root already. So the real roots and the polydiscs off the
//   real line kept, over every run, are as many distinct roots, each
//   proven. add(prepared, settled, opts, budget) does the same for a
//   settled run's candidate simple roots, then for its clusters' ends.
// - judge_run(count, settled, tally, proven), after a run whose settled
//   ends gave `tally` and the proven roots of every run so far `proven`:
//   - With an exact count: Answer when the proven distinct roots (certified
//     real ones and polydiscs off the real line, pairwise disjoint) are as
//     many as the finite solutions counted with their multiplicities: every
//     solution is then simple and proven, and the real ones are all the
//     real solutions. Otherwise Exact where an end is at a root no proof
//     made simple (a multiple root, one too ill-conditioned for the
//     doubles), or where paths were lost: the answer is the quotient's
//     exact real solutions (within the runs' guard; another run where they
//     are out of its reach); Retry where ends only met (another run may
//     prove the rest).
//   - Without one: Answer when no path failed and every finite end is a
//     proven simple root, no two ends at one (a path that jumped onto
//     another's leaves a root unreached). Widen when some end is at a root
//     no proof makes simple (a multiple root, a curve of solutions): only
//     an exact count can account for it. Retry otherwise.
//   Without an exact count an answer can miss a root whose path was taken
//   for one going to infinity: nothing in the run tells it.
// - answer_from_quotient(exact, prepared, opts, budget): one point per
//   point of doubles nearest the exact real solutions' coordinates (the
//   middles of their balls), so solutions that share every double come
//   once, in the order of the first. A simple solution alone at its point
//   is certified by certify_real_root there, or else by certify_exact_point
//   at the middles themselves, when the region proven holds no other
//   solution's balls (it holds one real root, then this one); the point
//   stays the nearest doubles, its enclosures the region narrowed to the
//   solution's exact balls (both hold it) and widened to the point.
//   Any other point (a multiple root, solutions sharing the point, a simple
//   root alpha does not prove this one's) is uncertified, its enclosures
//   the hull of its solutions' balls widened to the point. Alpha is not
//   asked at a multiple root, where Newton may walk to another solution. A
//   coordinate beyond the doubles' range is refused
//   (homotopy_past_double_range): no double stands for it.
// - finished(solutions, system, opts, budget): enclosures at
//   certify_prec_bits (widened where the midpoint needs it), a coordinate
//   whose enclosure holds 0 and is no wider than 2^-26 of the point's
//   largest coordinate (of 1 below 1) at 0.0 (not the noise Newton left
//   there; a wider one says nothing of where its root lies), the
//   residual of the caller's equations at each point (exact_point_residual),
//   sorted by coordinates lexicographically and stably (a NaN compares as
//   equal).
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_certify.hpp"
#include "core/solver/homotopy_count.hpp"
#include "core/solver/homotopy_settle.hpp"
#include "core/solver/homotopy_track.hpp"
#include "core/solver/smale_certify.hpp"

namespace quorvane {

// A polydisc that holds a root and no real point, in the caller's
// variables: |x_k − centre_k| ≤ radius_k.
struct NonrealRoot {
  ComplexPoint centre;
  std::vector<double> radius;
};

// Proven roots of one kind kept so far, indexed by the low end of their
// first coordinate: a new region meets a kept one only where that key lies
// within the widest kept region below its own high end. Shape gives a
// region's low and high ends in its first coordinate and whether two
// regions meet.
template <class Region, class Shape>
class KeptRegions {
 public:
  // The kept regions that r meets.
  std::vector<size_t> meeting(const Region& r) const {
    std::vector<size_t> out;
    for (auto it = by_low_.lower_bound(Shape::low(r) - widest_); it != by_low_.end() && it->first <= Shape::high(r);
         ++it) {
      if (Shape::meet(kept_[it->second], r)) out.push_back(it->second);
    }
    return out;
  }
  size_t add(Region r) {
    widest_ = std::max(widest_, Shape::high(r) - Shape::low(r));
    by_low_.emplace(Shape::low(r), kept_.size());
    kept_.push_back(std::move(r));
    return kept_.size() - 1;
  }
  size_t size() const noexcept { return kept_.size(); }
  std::vector<Region> take() && { return std::move(kept_); }

 private:
  std::vector<Region> kept_;
  std::multimap<double, size_t> by_low_;
  double widest_ = 0.0;
};

// A certified real root's region: its enclosures.
struct RealShape {
  static double low(const CertifiedSolution& s) { return s.enclosures[0].lo_f64(); }
  static double high(const CertifiedSolution& s) { return s.enclosures[0].hi_f64(); }
  static bool meet(const CertifiedSolution& a, const CertifiedSolution& b);
};

// A polydisc off the real line.
struct NonrealShape {
  static double low(const NonrealRoot& r) { return r.centre[0].re - r.radius[0]; }
  static double high(const NonrealRoot& r) { return r.centre[0].re + r.radius[0]; }
  static bool meet(const NonrealRoot& a, const NonrealRoot& b);
};

// The distinct proven roots of every run so far, in the caller's variables
// (runs may scale the variables differently).
class ProvenRoots {
 public:
  // What one run's candidates came to: those no proof covered, and those at
  // a root another end of the same run reached (a path that jumped; an end
  // at a root only an earlier run reached is neither).
  struct RunTally {
    uint64_t unresolved = 0;
    uint64_t duplicates = 0;
  };
  // The ends of one run.
  RunTally add(const PreparedSystem& prepared, const std::vector<ComplexPoint>& ends, const HomotopyOpts& opts,
               Budget* budget);
  // One settled run: its candidate simple roots, then its clusters' ends.
  RunTally add(const PreparedSystem& prepared, const SettledRun& settled, const HomotopyOpts& opts, Budget* budget);
  size_t real() const noexcept { return real_.size(); }
  size_t nonreal() const noexcept { return nonreal_.size(); }
  size_t distinct() const noexcept { return real_.size() + nonreal_.size(); }
  std::vector<CertifiedSolution> take_real() && { return std::move(real_).take(); }

 private:
  void add_ends(const PreparedSystem& prepared, const std::vector<ComplexPoint>& ends, const HomotopyOpts& opts,
                Budget* budget, RunTally& tally);
  template <class Region, class Shape>
  void keep(KeptRegions<Region, Shape>& regions, std::vector<bool>& reached, Region r, RunTally& tally);

  KeptRegions<CertifiedSolution, RealShape> real_;
  KeptRegions<NonrealRoot, NonrealShape> nonreal_;
  // Whether the current run reached each kept root.
  std::vector<bool> real_reached_, nonreal_reached_;
};

// What the call does after a run: answer with the proven real roots, with
// the exact real solutions, form the count with the wider allowance, or run
// again.
enum class AfterRun { Answer, Exact, Widen, Retry };

AfterRun judge_run(const SolutionCount* count, const SettledRun& settled, const ProvenRoots::RunTally& tally,
                  const ProvenRoots& proven);

std::vector<CertifiedSolution> answer_from_quotient(const std::vector<ExactRealSolution>& exact,
                                                   const PreparedSystem& prepared, const HomotopyOpts& opts,
                                                   Budget* budget);

std::vector<CertifiedSolution> finished(std::vector<CertifiedSolution> solutions, const std::vector<GbPoly>& system,
                                        const HomotopyOpts& opts, Budget* budget);

}  // namespace quorvane
