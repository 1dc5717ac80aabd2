// Values rounded once: the double nearest to the exact value of an
// expression, read from ball enclosures at rising precision until the ball
// fixes the double (every point of it rounds to the same one).
//
// Contract:
// - settled_double(ball) is the double every point of the ball rounds to
//   (to nearest, ties to even; an infinity past the range), or absent when
//   two of its points round differently or it is not finite. A ball holding
//   only values that round to zero gives +0.0.
// - rounded_real_value evaluates with BallEvaluator (each symbol bound to
//   the exact ball of its double; a NaN or infinite binding gives absent) at
//   the precisions of kRoundingPrecisions in turn: the first ball that
//   settles a double gives it. Absent where the evaluator has no value at
//   every precision (a function it has no ball for, a domain violation) or
//   no precision settles it (a value on a tie between two doubles).
// - rounded_complex_value reads a constant expression (no symbol) in Arb's
//   complex balls: numbers, sums, products, powers to Integer and Rational
//   exponents (b^(p/q) is the principal q-th root to the power p, as the
//   module reads it) and sqrt; anything else gives absent. The real and the
//   imaginary part are each rounded once; `real` is true when the
//   imaginary part is exactly zero (the value is proven real), and then
//   im is 0.0. Absent when no precision of kRoundingPrecisions settles both
//   parts.
// - Both charge the Budget, when given, one unit per node evaluated (its
//   poll stops them with Interrupted). Neither changes the pool.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ball/arb_ball.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/numeric_eval/eval_expr.hpp"

namespace quorvane {

// 128 bits, then four times more each step: cancellation of a few thousand
// bits (10^400 + 1 − 10^400) is settled at the third step.
inline constexpr uint32_t kRoundingPrecisions[] = {128, 512, 2048, 8192};

std::optional<double> settled_double(const ArbBall& ball);

std::optional<double> rounded_real_value(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                         Budget* budget = nullptr);

struct RoundedComplex {
  double re;
  double im;
  bool real;
};
std::optional<RoundedComplex> rounded_complex_value(ExprId expr, const ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
