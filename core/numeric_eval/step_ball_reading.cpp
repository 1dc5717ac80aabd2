#include "core/numeric_eval/step_ball_reading.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/ball/arb_ball.hpp"
#include "core/flint/arb.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/relative_error_bound.hpp"
#include "core/numeric_eval/rounded_value.hpp"

namespace quorvane {

namespace {

// A ball narrower than 2^this holds one step at most: they lie 1 apart.
constexpr slong kOneStepRadiusExponent = -8;

// The step of the row nearest `a` (an integer under floor and ceil, a
// half-integer under round, 0 under sign), where `a` lies below 2^51 in
// size: the doubles next to it lie between it and the next steps.
std::optional<double> nearest_step(const PrimitiveRow& row, double a) {
  if (!(std::fabs(a) < 0x1p51)) return std::nullopt;
  switch (row.singularities) {
    case RealSingularities::Integers: return std::nearbyint(a);
    case RealSingularities::HalfIntegers: return std::floor(a) + 0.5;
    case RealSingularities::SignChange: return 0.0;
    default: return std::nullopt;
  }
}

// The argument in BallEvaluator's balls, where Arb's reading has none (a
// function without a complex ball: erf, abs, a step function).
bool mpfr_ball(ArbValue& out, ExprId arg, const EvalBindings& bindings, const ExprPool& pool, uint32_t prec,
               Budget* budget) {
  BallEvaluator balls(prec);
  for (const auto& [symbol, v] : bindings) balls.bind(symbol, ArbBall::from_f64(v, prec));
  const std::optional<ArbBall> b = balls.eval(arg, pool, budget);
  if (!b || !b->mid().is_finite() || !b->rad().is_finite()) return false;
  arf_set_mpfr(arb_midref(out.get_mutable()), b->mid().get());
  ArfValue radius;
  arf_set_mpfr(radius.get_mutable(), b->rad().get());
  arb_add_error_arf(out.get_mutable(), radius.get());
  return true;
}

}  // namespace

StepBallReading read_step_in_balls(const PrimitiveRow& row, ExprId arg, double a, const EvalBindings& bindings,
                                   const ExprPool& pool, uint32_t top, Budget* budget) {
  const std::optional<double> step = nearest_step(row, a);
  if (!step || row.eval_expr == nullptr) return {};
  const std::optional<FollowedLeaves> leaves = moves_with_every_leaf(arg, bindings, pool);
  if (!leaves) return {};
  // A ball over the step narrower than 2^this holds no point but the step
  // that a coincidence of the inputs reaches.
  const double trusted = std::floor(std::log2(leaves->scale)) - std::ceil(leaves->coincidence_bits);
  const slong trusted_exponent =
      static_cast<slong>(std::max(trusted, static_cast<double>(std::numeric_limits<int32_t>::min())));
  ArbValue ball, at;
  uint32_t read_at = 0;
  for (const uint32_t prec : kRoundingPrecisions) {
    if (prec > top) break;
    read_at = prec;
    const bool first = prec == kRoundingPrecisions[0];
    // Each precision costs about four times the last: the poll comes between.
    if (!first) {
      if (Budget* b = budget_or_current(budget)) b->check();
    }
    const bool have_ball = real_ball_value(ball, arg, bindings, pool, prec, budget) ||
                           mpfr_ball(ball, arg, bindings, pool, prec, budget);
    if (!have_ball) return {};
    arb_set_d(at.get_mutable(), *step);
    const int side = arb_lt(ball.get(), at.get()) ? -1 : arb_gt(ball.get(), at.get()) ? 1 : 0;
    if (side == 0) {
      if (first && mag_cmp_2exp_si(arb_radref(ball.get()), kOneStepRadiusExponent) >= 0) return {};
      if (mag_cmp_2exp_si(arb_radref(ball.get()), trusted_exponent) < 0) {
        return {StepBallVerdict::DoubleStands, 0.0, prec};
      }
      continue;
    }
    // Short of the next step (1 further; sign has one step only).
    if (row.singularities != RealSingularities::SignChange) {
      arb_set_d(at.get_mutable(), *step + side);
      if (side < 0 ? !arb_gt(ball.get(), at.get()) : !arb_lt(ball.get(), at.get())) return {};
    }
    double value = row.eval_expr(std::nextafter(*step, side * std::numeric_limits<double>::infinity()));
    // A 0 takes its sign from the argument's, as the balls read it: -0.0
    // only where every point lies below 0 (ceil just below 0; round at an
    // argument that may be 0 is 0.0).
    if (value == 0.0) value = arb_is_negative(ball.get()) ? -0.0 : 0.0;
    return {StepBallVerdict::Decided, value, prec};
  }
  // The top tells nothing: as after the whole value's ladder, the double
  // walk's value stands.
  if (read_at == 0) return {};
  return {StepBallVerdict::DoubleStands, 0.0, read_at};
}

}  // namespace quorvane
