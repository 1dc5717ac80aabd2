// Directed-rounding helpers shared by the ball arithmetic and the enclosures.
//
// Every helper rounds in the direction that keeps a ball enclosing: lower
// bounds down, upper bounds and radii up. Nothing here allocates except the
// per-thread scratch float, which grows to the largest precision in use.
#pragma once

#include <cstdint>

#include "kernel/bignum.hpp"

namespace quorvane::ball_detail {

// rad ← rad + |m| · 2^−p, rounded up. The factor is an exact power of two at
// any precision; an infinite m makes rad +∞, a NaN m makes it NaN.
void add_relative_term(mpfr_ptr rad, mpfr_srcptr m, uint32_t p);

// The scratch float of this thread, at precision p (its value is undefined).
mpfr_ptr scratch(uint32_t p, int which = 0);

}  // namespace quorvane::ball_detail
