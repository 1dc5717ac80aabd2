// Refinement of an isolating interval to a ball that encloses its root.
//
// Contract: the interval must isolate a root of the polynomial: an exact
// interval (lo == hi) a root itself, an interval lo < hi exactly one root of
// the squarefree part in the open interval (lo, hi) (an end may be a root of
// another factor). Any other interval, lo > hi among them, is refused as
// RealRootError::NotIsolating; the count is proven by Descartes' rule on
// the interval's Moebius image (isolated further where the rule leaves it
// open), whose size is capped as the isolation's shifts are (WorkLimit).
// The zero polynomial, whose every point is a root, gives the ball of the
// whole interval.
//
// The bisection runs on the squarefree part in exact rationals and
// evaluates signs only at points strictly inside the interval; the side of
// the root next to an endpoint that is itself a root is read from the
// derivative there. It stops once the interval holds no 0 and is at most
// 2^-(prec + 8) of its ends' size wide (or hits the root exactly): prec bits
// relative, whatever the root's magnitude (a root near 1e-20 is no more than
// 2^-prec of itself off). The ball, of precision w = max(53, prec), is the
// hull of the final interval with its midpoint rounded once to w bits, so it
// always contains the root and is at most one unit in the last place of its
// midpoint wide and a 2^-(prec + 6) of the root besides: below 2^(2 - w) of
// the root's size.
#pragma once

#include <cstdint>

#include "core/ball/arb_ball.hpp"
#include "core/flint/poly.hpp"
#include "core/roots/root_interval.hpp"

namespace quorvane {

ArbBall refine_root(const FlintPoly& poly, const RootInterval& interval, uint32_t prec);

// Exact bisection of an isolating interval lo < hi of a squarefree
// polynomial q, toward its root. Signs are taken strictly inside; an end that
// is itself a root of q (a neighbour's exact root) has its side's sign read
// from the derivative. An interval over which q does not change sign is
// refused as RealRootError::NotIsolating.
class RootBisection {
 public:
  RootBisection(FlintPoly q, const RootInterval& interval);

  // Halves the interval, keeping the root; true when the midpoint is the root,
  // which leaves the interval exact (lo == hi).
  bool halve();
  bool exact() const noexcept { return lo_ == hi_; }
  // Whether the interval holds no 0 inside and is at most 2^-bits of its
  // larger end's magnitude wide: every point of it then gives the root to
  // about `bits` bits relative.
  bool narrower_than(uint64_t bits) const;
  // Whether an end of the current interval is a root of q.
  bool end_is_root() const noexcept { return lo_is_root_ || hi_is_root_; }
  const BigRat& lo() const noexcept { return lo_; }
  const BigRat& hi() const noexcept { return hi_; }
  RootInterval interval() const { return {lo_, hi_}; }

 private:
  FlintPoly q_;
  BigRat lo_, hi_;
  int left_sign_;  // the sign of q just right of lo
  bool lo_is_root_ = false;
  bool hi_is_root_ = false;
};

}  // namespace quorvane
