// Values rounded once: the double nearest to the exact value of an
// expression, read from ball enclosures at rising precision until the ball
// fixes the double (every point of it rounds to the same one), or from the
// exact value where it is rational.
//
// Contract:
// - A ball fixes a double as settled_double (core/ball/arb_ball.hpp) says.
// - The precisions: kRoundingPrecisions in turn, then on by factors of four
//   while the numbers the expression writes need more (the length in bits of
//   the longest, an Integer to an Integer power counted as its value's, and
//   128 bits besides: 10^2500 + 7 - 10^2500 and sin(10^3000) are settled
//   there), up to kMaxRoundingPrecision; past that cap the value is absent.
//   A caller may stop the fixed ladder lower (ladder_top). After the first
//   precision the exact value is tried: where the
//   expression's value is rational (numbers, bound symbols as the exact
//   values of their doubles, sums, products, integer powers, and rational
//   powers and square roots of perfect powers: sqrt(10^446)·10^-200) and
//   at most 2^20 bits long, it is rounded once (nearest_double), which
//   decides a value lying exactly halfway between two doubles (10^23),
//   where no ball can.
// - rounded_real_value evaluates with BallEvaluator (each symbol bound to
//   the exact ball of its double; a NaN or infinite binding gives absent):
//   the first ball that settles a double gives it, and NaN where the
//   evaluator proves the value not real (BallEvaluator::eval_reading:
//   sqrt(−10^-400), as sqrt(−1) is NaN in doubles); a value no ball holds,
//   past MPFR's exponent range, settles by its interval of the extended
//   line (exp(10^20) is inf, its reciprocal 0). The budget is polled
//   before each precision. Absent where the
//   evaluator has no value at every precision (a function it has no ball
//   for, a domain violation) or none settles it and no exact reading does.
// - rounded_complex_value reads a constant expression (no symbol) in Arb's
//   complex balls: numbers, sums, products, powers to Integer and Rational
//   exponents (b^(p/q) is the principal q-th root to the power p, as the
//   module reads it) and calls of one argument by the function table's
//   complex_ball column (the principal values of sqrt, exp, log, sin, …,
//   asin, acos, atan, Γ: log(−2) is log 2 + iπ); anything else gives
//   absent, and so does a call whose enclosure is not finite (a pole or a
//   cut's jump inside the ball). The real and the
//   imaginary part are each rounded once; `real` is true when the
//   imaginary part is exactly zero (the value is proven real, a rational
//   exact reading among them), and then im is 0.0. Absent when no
//   precision settles both parts.
// - Both charge the Budget, when given, one unit per node evaluated (its
//   poll stops them with Interrupted). Neither changes the pool.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ball/arb_ball.hpp"
#include "core/base/budget.hpp"
#include "core/base/complex.hpp"
#include "core/flint/arb.hpp"
#include "core/kernel/pool.hpp"
#include "core/numeric_eval/eval_expr.hpp"

namespace quorvane {

// 128 bits, then four times more each step: cancellation of a few thousand
// bits (10^400 + 1 − 10^400) is settled at the third step.
inline constexpr uint32_t kRoundingPrecisions[] = {128, 512, 2048, 8192};
// The ladder's cap, for inputs that write longer numbers: 2^18 bits (about
// 79,000 decimal digits), where one sine takes a few tenths of a second.
inline constexpr uint32_t kMaxRoundingPrecision = uint32_t(1) << 18;

// `ladder_top`: the last of kRoundingPrecisions to try before going on only
// where the written numbers need more.
std::optional<double> rounded_real_value(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                         Budget* budget = nullptr,
                                         uint32_t ladder_top = kRoundingPrecisions[std::size(kRoundingPrecisions) - 1]);

// The value of a short expression (a step function's argument) as an Arb
// ball at `prec` bits in `out`, read by Arb's functions as
// rounded_complex_value reads a constant, each bound symbol the exact value
// of its double: false where the reading is not proven real (its imaginary
// part exactly 0), or that walk does not read a node or a call (a pole, a
// function without the table's complex_ball). At the ladder's first
// precision Arb's functions take a fraction of the time of the MPFR ends
// BallEvaluator takes (a logarithm at 128 bits, 0.04 us against 3).
bool real_ball_value(ArbValue& out, ExprId expr, const EvalBindings& bindings, const ExprPool& pool, uint32_t prec,
                     Budget* budget = nullptr);

struct RoundedComplex : Complex {
  bool real;
};
std::optional<RoundedComplex> rounded_complex_value(ExprId expr, const ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
