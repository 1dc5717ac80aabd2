// Refinement of an isolating interval to a ball that encloses its root.
//
// Contract: the bisection runs on the squarefree part in exact rationals and
// evaluates signs only at points strictly inside the interval (an endpoint
// may be a root of another factor); the side of the root next to an endpoint
// that is itself a root is read from the derivative there. It stops once the
// interval is at most 2^-prec wide (or hits the root exactly), and the ball
// is the hull of the final interval at max(53, prec) bits, ends rounded
// outward, so it always contains the root.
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

}  // namespace quorvane
