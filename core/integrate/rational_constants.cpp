#include "core/integrate/rational_constants.hpp"

#include <cmath>
#include <utility>

#include "core/kernel/queries.hpp"
#include "core/kernel/rational_parts.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// The simplest rational in [lo, hi] (lo ≤ hi): the one of least
// denominator, by continued fractions.
BigRat simplest_rational_between(BigRat lo, BigRat hi) {
  if (lo.sign() <= 0 && hi.sign() >= 0) return BigRat();
  if (hi.sign() < 0) return -simplest_rational_between(-hi, -lo);
  const BigRat whole(BigInt::fdiv(lo.numerator(), lo.denominator()));
  if (whole == lo) return lo;
  const BigRat next = whole + BigRat::from_i64(1);
  if (next <= hi) return next;
  BigRat below = hi - whole, above = lo - whole;
  below.invert();
  above.invert();
  BigRat tail = simplest_rational_between(std::move(below), std::move(above));  // depth: the fraction's length
  tail.invert();
  return whole + tail;
}

}  // namespace

std::optional<BigRat> rational_by_zero_test(ExprPool& pool, ExprId c, Budget* budget) {
  constexpr uint32_t kPrec = 128;
  constexpr size_t kMaxDenominatorBits = 64;
  const std::optional<ArbBall> ball = BallEvaluator(kPrec).eval(c, pool, budget);
  if (!ball || ball->has_nan() || ball->rad_f64() > 1e-20 * (1.0 + std::fabs(ball->mid_f64()))) return std::nullopt;
  BigRat r = simplest_rational_between(ball->lo().to_rational(), ball->hi().to_rational());
  if (r.denominator_bits() > kMaxDenominatorBits) return std::nullopt;
  const ExprId gap = pool.add({c, pool.mul({pool.integer_i64(-1), rational_to_expr(pool, r)})});
  if (decide_zero(gap, pool, budget).truth != Truth::True) return std::nullopt;
  return r;
}

ExprId rational_constants_written(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  return rational_parts_written(pool, f, x, [&](ExprId c) { return rational_by_zero_test(pool, c, budget); },
                                budget);
}

}  // namespace quorvane
