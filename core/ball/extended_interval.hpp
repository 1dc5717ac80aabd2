// Intervals of the extended real line: the enclosures of values that a ball
// cannot hold.
//
// Contract:
// - An ExtendedInterval holds every value an expression may take between its
//   ends lo ≤ hi (never NaN), MPFR floats of `prec` bits that may be ±∞. A
//   value past MPFR's exponent range (about 2^(2^30)) is such an interval:
//   exp(10^20) lies in [M, +∞), M the largest float, where a ball is the
//   whole line and keeps neither the value's sign nor its size. An end is
//   open (lo_open, hi_open) where no value reaches it: the infinite end of
//   exp(10^20), the 0 of 1/exp(10^20) or of exp(−10^20) (MPFR's 0 rounded
//   down from a positive value), so that its sign and its ceiling (1) stay
//   decided. A closed infinite end is IEEE's value at a pole reached
//   exactly (log of an exact 0 is [−∞, −∞], as in the point evaluators).
// - of(ball) is the ball's ends, closed; to_ball() is the smallest ball
//   holding an interval with finite ends, absent otherwise.
// - Each operation rounds its ends outward; an end rounded (MPFR's ternary
//   value not 0) is open, and so is one reached only from an open end by a
//   strictly monotone map. An operation is absent where an end is undefined
//   (∞ − ∞; 0·∞ between two points, as IEEE has it; 0·∞ with a half-line is
//   0, the product of 0 and finite values), where the interval leaves the
//   function's real domain, and at a pole the interval holds without being
//   that exact point (1/[−1, 1]).
// - The enclosures (the function table's extended_enclosure column) take
//   their arguments in order: exp, log, sqrt, the hyperbolic functions,
//   tan, asin, acos, atan, erf, erfc, abs, sign, floor, ceil, round, Γ,
//   the complete elliptic integrals K(m) and E(m), atan2, min and max. The
//   monotone ones map the ends (MPFR's values at ±∞ are the limits); the
//   step functions at an open end on a step take the value beside it
//   (ceil of (0, 1] is 1, sign of it 1); tan needs an interval free of
//   poles; atan2 a box that neither holds the origin nor crosses its cut,
//   and takes its corners. Γ takes Arb's enclosure at finite ends and,
//   where Arb has none or an end is +∞, its Stirling lower bound on
//   [2, +∞), where it increases; Γ reaching below 2 with an infinite end
//   has none. K and E take Arb's values at the ends (K increases on
//   (−∞, 1), E decreases on (−∞, 1]; at −∞ K tends to 0 and E to +∞).
// - log_floor is set by exp (past the range on either side), cosh, sinh, Γ
//   and erfc, and log_ceiling by exp (past the range), cosh, sinh and by
//   erfc from 1 on. Both go on through products (λa + λb, μa + μb), integer
//   powers (n·λ and n·μ, exchanged for n < 0), sums (μ: log(e^μa + e^μb);
//   λ: log(e^λa + e^λb) for terms of one sign, else log(e^λa − e^μb) where
//   the larger term keeps clear of the smaller), abs (as they are) and sqrt
//   (halved), and log_floor through the roundings; log reads them, raising
//   its lower end to λ and lowering its upper end to μ; other operations
//   drop them. A product, power or sum whose result leaves the range (an
//   overflow, or an underflow to an open 0 that no operand's 0 explains)
//   takes them from operands that have none off their ends (exp(−6·10^8)²
//   keeps −1.2·10^9); one whose values stay in the range computes none.
//   Where a product, power or sum carries a size, its ends are
//   drawn in to it (e^λ ≤ |v| ≤ e^μ): exp(10^9)/(1 + exp(10^9)) lies within
//   a rounding of 1, though its ends alone are 0 and +∞.
// - No operation allocates beyond its result's floats (and Arb's working
//   values for Γ, K and E).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/ball/arb_ball.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

struct ExtendedInterval {
  BigFloat lo;
  BigFloat hi;
  uint32_t prec;
  bool lo_open = false;
  bool hi_open = false;
  // Where known, λ with |v| ≥ e^λ for every value: the size of a value
  // past the exponent range, which its ends (M and ∞) no longer keep
  // (cosh(10^1000) has λ = 10^1000 − log 2, and its logarithm is past the
  // double range).
  std::optional<BigFloat> log_floor = std::nullopt;
  // Where known, μ with |v| ≤ e^μ for every value: the size of a value
  // below the exponent range, which its ends (0 and the least ball) no
  // longer keep (erfc(10^400) has μ = −10^800, and its logarithm is past
  // the double range).
  std::optional<BigFloat> log_ceiling = std::nullopt;

  static ExtendedInterval of(const ArbBall& ball);
  bool is_finite() const noexcept { return lo.is_finite() && hi.is_finite(); }
  // Both ends the same closed value.
  bool is_point() const noexcept;
  std::optional<ArbBall> to_ball() const;
};

std::optional<ExtendedInterval> extended_add(const ExtendedInterval& a, const ExtendedInterval& b);
std::optional<ExtendedInterval> extended_mul(const ExtendedInterval& a, const ExtendedInterval& b);
std::optional<ExtendedInterval> extended_pow_integer(const ExtendedInterval& base, const BigInt& n);
// base^exponent for a base ≥ 0, or an exponent that is one integer.
std::optional<ExtendedInterval> extended_pow(const ExtendedInterval& base, const ExtendedInterval& exponent);
// The smallest interval holding all of them (none empty).
ExtendedInterval extended_hull(std::span<const ExtendedInterval* const> parts);
// a < b (or ≤): decided only where every pair of values agrees; absent otherwise.
std::optional<bool> extended_less(const ExtendedInterval& a, const ExtendedInterval& b, bool or_equal);

// The double every point rounds to, as settled_double of a ball: ±∞ for an
// interval past the largest double, ±0 below the least subnormal.
std::optional<double> settled_double(const ExtendedInterval& x);

using ExtendedEnclosure = std::optional<ExtendedInterval> (*)(std::span<const ExtendedInterval> args);

namespace extended_enclosures {
std::optional<ExtendedInterval> exp(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> log(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> sqrt(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> sinh(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> cosh(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> tanh(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> asin(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> acos(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> atan(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> erf(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> erfc(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> abs(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> sign(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> floor(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> ceil(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> round(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> tan(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> gamma(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> elliptic_k(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> elliptic_e(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> atan2(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> min(std::span<const ExtendedInterval> args);
std::optional<ExtendedInterval> max(std::span<const ExtendedInterval> args);
}  // namespace extended_enclosures

}  // namespace quorvane
