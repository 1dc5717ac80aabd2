// What a derivation step relates, confirmed before a certificate states it.
//
// A log records rewrites (before = after) next to derivative steps (after is
// the derivative of before: diff) and antiderivative steps (before is the
// derivative of after: integrate), and other operations record further
// relations (a limit, a sum). A certificate states only what holds, so each
// step is read from its two sides, never from its rule name alone:
// - Equal: both sides agree at every sample point where both have a value.
// - Derivative: after agrees with the derivative of before in one of the
//   step's first sixteen symbols (the first that does, in first-seen
//   order), or after is 0 (the Integer, or a side that agrees with 0 as an
//   equality would) and the derivative is taken in a variable neither side
//   has.
// - Antiderivative: before agrees with the derivative of after in a symbol.
// - Unconfirmed: none of these could be confirmed.
//
// Contract:
// - The check is numeric and rigorous where it says no: the sides are
//   evaluated as balls at 640 bits (BallEvaluator) at up to twelve exact
//   sample points (symbols of domain Integer at small positive integers,
//   Positive and NonNegative ones in (0.3, 1.9), others alternately there
//   and at either sign, so a rewrite true for positive values only is
//   caught); derivatives are central differences of step 2^-200. A point
//   where a side has no enclosure is skipped; a relation is confirmed when
//   at least four points agree to 2^-200 of the values' size (2^-150 for a
//   derivative) and no point disagrees. A false relation would have to hold
//   to some forty-five digits at every such point.
// - Calls without a ball enclosure (gamma, the elliptic integrals, atan2,
//   min, max, sign, round, unknown functions) leave a side without a value,
//   so a step through them is Unconfirmed unless one side is the Integer 0.
// - Reads the pool only; a budget is charged one unit per evaluation.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

enum class StepRelation : uint8_t { Equal, Derivative, Antiderivative, Unconfirmed };

struct StepReading {
  StepRelation relation = StepRelation::Unconfirmed;
  // Derivative and Antiderivative: the variable's name (a symbol of the step,
  // or for a zero derivative a name neither side uses).
  std::string variable;
};

StepReading read_step(const DerivationStep& step, const ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
