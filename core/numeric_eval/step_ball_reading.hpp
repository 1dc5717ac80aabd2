// A step function (floor, ceil, round, sign) whose argument lies near one of
// its steps or on it, read in balls of the argument alone: a ball on one side
// of the step decides the function's value, and a ball over it as narrow as
// the argument's inputs could come to the step without lying on it leaves
// the double walk's value.
//
// Contract:
// - read_step_in_balls takes the row of a step function (its singularities
//   the integers, the half-integers or 0), the argument and the double walk's
//   double `a` of it. It reads an argument that follows every leaf
//   (relative_error_bound.hpp's moves_with_every_leaf) and whose `a` lies
//   below 2^51 in size; any other is Undecided at once.
// - The argument is read at kRoundingPrecisions in turn up to `top` bits, in
//   Arb's functions where rounded_value.hpp's real_ball_value reads it, else
//   in BallEvaluator's balls, against the step nearest `a`:
//   - a ball on one side of the step and short of the next decides
//     (Decided): the function's value at the double next to the step on that
//     side, which is its value at the exact argument (log(x)/log(10) at
//     1000.0000000000001 lies past 3; floor of it is 3). A 0 takes the
//     argument's sign: -0.0 only where the whole ball lies below 0.
//   - a ball over the step narrower than 2^-coincidence_bits of the
//     argument's scale (moves_with_every_leaf's) holds no point a coincidence
//     of the inputs reaches: the argument lies on the step, and the double
//     walk's value stands (DoubleStands): log(x)/log(10) at 1000 is 3
//     exactly, which no ball tells from 3, and stands at 128 bits.
//   - a wider ball over the step is read at the next precision:
//     sinh(x) − cosh(y) at x = y = 45 lies 2^-65 below 0, 2^-129 of its terms,
//     and is told at 512 bits. At `top` the double walk's value stands, as
//     the whole value's ladder leaves a step it cannot tell.
//   - Undecided where the first ball is 2^-8 wide or more (it may hold another
//     step), a ball on one side reaches past the next step, or no ball reads
//     the argument: the caller reads the whole value up its own ladder.
// - `precision` is the precision the reading ended at (0 where Undecided at
//   once). The budget is polled between precisions and charged a unit per
//   node read. Reads the pool only.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/primitive_row.hpp"

namespace quorvane {

enum class StepBallVerdict { Undecided, Decided, DoubleStands };

struct StepBallReading {
  StepBallVerdict verdict = StepBallVerdict::Undecided;
  double value = 0.0;  // Decided: the step function's value
  uint32_t precision = 0;
};

StepBallReading read_step_in_balls(const PrimitiveRow& row, ExprId arg, double a, const EvalBindings& bindings,
                                   const ExprPool& pool, uint32_t top, Budget* budget = nullptr);

}  // namespace quorvane
