// Directed-rounding helpers shared by the ball arithmetic and the enclosures.
//
// Every helper rounds in the direction that keeps a ball enclosing: lower
// bounds down, upper bounds and radii up. Nothing here allocates except the
// per-thread scratch float, which grows to the largest precision in use.
#pragma once

#include <cstdint>

#include "core/base/bignum.hpp"

namespace quorvane::ball_detail {

// rad ← rad + |m| · 2^−p, rounded up. The factor is an exact power of two at
// any precision; an infinite m makes rad +∞, a NaN m makes it NaN.
void add_relative_term(mpfr_ptr rad, mpfr_srcptr m, uint32_t p);

// Call before a midpoint is rounded to nearest; pad_underflow (and for the
// arithmetic, widen_overflow) after it.
inline void watch_underflow() {
  mpfr_clear_underflow();
  mpfr_clear_overflow();
}

// A finite value past MPFR's exponent range rounds to an infinite midpoint,
// and [∞ ± ∞] has a NaN lower end: it would hold nothing. When the midpoint
// overflowed, the ball becomes the whole line instead.
void widen_overflow(mpfr_ptr mid, mpfr_ptr rad);

// A midpoint m rounded to nearest below MPFR's exponent range can be 0 or the
// smallest float while the true value is not, and the relative term |m|·2^−p
// then covers nothing: when the rounding underflowed, rad grows by |m| plus
// the smallest positive float, which bounds every value that underflows.
void pad_underflow(mpfr_ptr rad, mpfr_srcptr m);

// The scratch float of this thread, at precision p (its value is undefined).
mpfr_ptr scratch(uint32_t p, int which = 0);

// An MPFR function of one argument, rounded in the direction asked.
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f over [lo, hi] for a monotone f: lower ← f(lo) down and upper ← f(hi) up
// when f increases, f(hi) down and f(lo) up when it decreases. Infinite ends
// give f's limits there (MPFR's values at ±∞).
void monotone_ends(mpfr_ptr lower, mpfr_ptr upper, mpfr_srcptr lo, mpfr_srcptr hi, MpfrUnary f, bool increasing);

// cosh over [lo, hi] (neither NaN): 1 where the interval holds 0, the end
// nearer 0 otherwise, rounded down; the end farther from 0, rounded up.
void cosh_ends(mpfr_ptr lower, mpfr_ptr upper, mpfr_srcptr lo, mpfr_srcptr hi);

// tan over [lo, hi] where no pole π/2 + kπ may lie in it (a pole between the
// ends, proven at the ends' own magnitude, gives false; so does an end whose
// double lies within 1e-9 of one, where `within_1e9_is_a_pole`, the ball's
// test): [tan(lo) down, tan(hi) up].
bool tan_ends(mpfr_ptr lower, mpfr_ptr upper, const BigFloat& lo, const BigFloat& hi, uint32_t prec,
              bool within_1e9_is_a_pole);

// MPFR's roundings to an integer (down, up, half away from zero) and the
// sign (NaN stays NaN), as MpfrUnary functions.
int floor_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd);
int ceil_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd);
int round_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd);
int sign_of(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd);

}  // namespace quorvane::ball_detail
