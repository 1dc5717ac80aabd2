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
// - NotShownDifferentiable: a Derivative or Antiderivative read at the
//   samples, but some node of a side is not among the smooth ones (+, *,
//   natural powers, constants, exp, sin, cos, sinh, cosh, atan, and powers,
//   log and sqrt of what the hypotheses make positive, negative integer
//   powers of what they make nonzero), so it may fail where no sample is.
// - Unconfirmed: none of these could be confirmed.
// A relation is read where its hypotheses hold (the step's side conditions
// and its symbols' domain facts), which the certificate states with it: Lean
// totalises log, sqrt and ⁻¹, so log(x*y) = log x + log y without 0 < x and
// 0 < y, or x * x⁻¹ = 1 without x ≠ 0, is false there.
//
// Contract:
// - The check is numeric and rigorous where it says no: the sides are
//   evaluated as balls at 640 bits (BallEvaluator) at thirteen exact sample
//   points over ℝ, as the statement binds its symbols (the first four near
//   1, the next eight out to 60; each symbol negative at some points, except
//   those of domain Positive and NonNegative; integer symbols at real
//   values too; the last point puts every symbol whose domain holds 0 at
//   0); derivatives are central differences of step 2^-200. The steps read
//   with one StepSamples share its points (a symbol keeps its values from
//   step to step) and its values: a node that many steps' sides hold is
//   evaluated once per point, so a log costs about its DAG, not its steps
//   times their sides. A hypothesis with a symbol that neither side has is
//   not certainly true anywhere. A point where
//   a hypothesis is not certainly true is skipped, and so is one where a
//   side has no enclosure, except that an equality with a value on one side
//   only fails there; a relation is confirmed when at least four points
//   agree and no point disagrees; a derivative or zero side without a
//   value at an admitted point disagrees there (Lean's rpow, log and ⁻¹
//   have one). Sides agree when their difference's ball holds 0 and lies
//   within 2^-200 of the values' size (1 at the least), and certainly
//   differ when it excludes 0, however small (10^-300 is not 0); a
//   derivative agrees to 2^-150 of its size plus 2^-380. A false relation
//   would have to hold to some forty-five digits at every such point; what
//   640 bits cannot resolve stays out of reach (x + 10^-300 = x passes).
// - Calls without a ball enclosure (gamma, the elliptic integrals, atan2,
//   min, max, sign, round, unknown functions) leave a side without a value,
//   so a step through them is Unconfirmed unless one side is the Integer 0.
// - Reads the pool only; a budget is charged one unit per evaluation. A
//   StepSamples belongs to one pool and one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

// NotShownDifferentiable: a Derivative or Antiderivative whose sides are
// not all smooth wherever the hypotheses allow, so Lean's deriv (0 where
// its function is not differentiable) may differ from it somewhere.
enum class StepRelation : uint8_t { Equal, Derivative, Antiderivative, NotShownDifferentiable, Unconfirmed };

struct StepReading {
  StepRelation relation = StepRelation::Unconfirmed;
  // Derivative and Antiderivative: the variable's name (a symbol of the step,
  // or for a zero derivative a name neither side uses).
  std::string variable;
  // What the statement assumes, and the check assumed: the step's side
  // conditions, then the domain facts of its symbols (domain Positive,
  // NonNegative, NonZero), each once.
  std::vector<SideCondition> hypotheses;
};

// The sample points and the values at them that the steps of one log share.
class StepSamples {
 public:
  explicit StepSamples(const ExprPool& pool);
  ~StepSamples();
  StepSamples(const StepSamples&) = delete;
  StepSamples& operator=(const StepSamples&) = delete;

  struct State;

 private:
  friend StepReading read_step(const DerivationStep&, StepSamples&, Budget*);
  std::unique_ptr<State> state_;
};

StepReading read_step(const DerivationStep& step, StepSamples& samples, Budget* budget = nullptr);
// One step alone, with samples of its own.
StepReading read_step(const DerivationStep& step, const ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
