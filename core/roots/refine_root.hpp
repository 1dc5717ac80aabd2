// Refinement of an isolating interval to a ball that encloses its root.
//
// Contract: the bisection runs on the squarefree part in exact rationals and
// evaluates signs only at points strictly inside the interval (an endpoint
// may be a root of another factor); the side of the root next to an endpoint
// that is itself a root is read from the derivative there. It stops once the
// interval holds no 0 and is at most 2^-prec of its ends' size wide (or hits
// the root exactly): prec bits relative, whatever the root's magnitude (a
// root near 1e-20 is no more than 2^-prec of itself off). The ball is the
// hull of the final interval at max(53, prec) bits, ends rounded outward, so
// it always contains the root.
//
// An exact interval (lo == hi) gives the ball of lo. The zero polynomial
// gives the ball of the whole interval (every point is a root). An interval
// over which the squarefree part does not change sign holds no root of odd
// multiplicity in the squarefree sense and is refused as
// RealRootError::NotIsolating.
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
