// Homotopy solving, fifth stage: proofs of the roots that a run's ends stand
// for.
//
// Contract:
// - certify_real_root(prepared, x, bits, budget): Smale's alpha test
//   (core/solver/smale_certify.hpp) at the real point x of the caller's
//   variables, on the balanced equations; where it fails, or certifies only
//   with an enclosure wider than the rounding, Newton in balls from x
//   (polish_in_balls) and the test again there, whose point is kept when it
//   certifies with an enclosure no wider; where both fail, the test on the
//   scaled system at x's exact image 2^(−s_k)·x_k (alpha measures in the
//   max norm, and the scales weigh the coordinates as the solutions' sizes
//   do), its region brought back by 2^(s_k). A certified point is a simple
//   real root inside its enclosures (the only root in that region), whatever
//   the doubles' rounding.
// - certify_exact_point(system, c, bits, budget): the same test at the exact
//   rational point c, on the system translated there exactly and multiplied
//   by A, the inverse of its Jacobian at c rounded to 256-bit rationals
//   (A·F(c + u), at u = 0; alpha's θ < 1 then proves A invertible, so the
//   roots are F's): where the doubles about c are too coarse for the root's
//   neighbourhood (a root near 10^9 where near-parallel curves meet, a
//   Jacobian whose condition passes the doubles' precision) the
//   preconditioned system's doubles about 0 are fine. Its coordinates are
//   the doubles nearest c and its enclosures c's balls widened by the
//   region's radius and to those doubles.
// - root_region(system, z, budget): the radius r of a polydisc about the
//   complex point z that provably holds a root of the system: with Y an
//   inverse of J(z) in doubles, h ↦ −Y·F(z) + (I − Y·J(z))·h − Y·R(h) maps
//   the polydisc into itself (Brouwer), checked in doubles with every
//   rounding bounded and R bounded by the terms' sizes at |z| + r; tried at
//   r = 10^-10 and 10^-7 of z's size (of 1 below 1); absent when neither
//   holds.
// - ProvenRoots::add(prepared, ends, opts, budget) proves the candidate
//   simple roots of one run (settled ends of the scaled system) and keeps
//   the new ones beside those of earlier runs: an end real to
//   10^-6 of its size is refined by real Newton (refine_tol,
//   max_newton_iters), brought to the caller's variables and certified;
//   any other end, or a real one alpha does not certify, gets a polydisc by
//   root_region: a polydisc without a real point holds a root off the real
//   line (kept in the caller's variables, its radii widened by their
//   rounding); one that meets the real line is taken for the real root that
//   alpha certifies at the end's real part inside it, or left unresolved.
//   Two certified real roots whose enclosures (at bits, at least 53) meet,
//   or two polydiscs off the real line that meet, are one root: the later
//   end adds no root, and is a duplicate when an end of the same run
//   reached that root already. So the real roots and the polydiscs off the
//   real line kept, over every run, are as many distinct roots, each
//   proven. add(prepared, settled, opts, budget) does the same for a
//   settled run's candidate simple roots, then for its clusters' ends.
// - The budget is charged by every proof.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/homotopy_settle.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

CertifiedSolution certify_real_root(const PreparedSystem& prepared, std::vector<double> x, uint32_t bits,
                                    Budget* budget);

CertifiedSolution certify_exact_point(const std::vector<GbPoly>& system, const std::vector<BigRat>& c, uint32_t bits,
                                      Budget* budget);

std::optional<double> root_region(const std::vector<GbPoly>& system, const ComplexPoint& z, Budget* budget);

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

// The smallest ball of `bits` holding both b and the double x.
ArbBall widened_to(const ArbBall& b, double x, uint32_t bits);

// The precision of the enclosures that decide whether two roots are one: at
// least a double's, whatever certify_prec_bits says (1 and 1 + 5·10^-6
// overlap at 16 bits).
uint32_t region_bits(const HomotopyOpts& opts);

}  // namespace quorvane
