// The sign of a real value: the one answer to "what sign has this constant
// (or this expression at a point)?", beside the zero test it rests on, which
// limits and series ask.
//
// Contract:
// - decide_sign(e) is +1 or −1 only where proven, 0 only where decide_zero
//   proves e zero, and absent (unknown) otherwise: a value that may be
//   non-real (sqrt(−2), a symbol of Domain Complex), one that holds ∞ or a
//   BigO, one whose balls never leave 0 and that the zero test does not
//   prove zero, and one past the budget's reach. Never a guess.
// - The proofs, in order: an exact number's sign; the sign the symbols'
//   domains fix for every value (possible_signs, core/kernel/sign.hpp:
//   exp(1), a² + 1 for a real a); a ball enclosure that excludes zero, at
//   kSignPrecisions in turn (log 2 − 69/100 at the first, 10^-60 + π − π at
//   a later one); where the real balls have no value (a value reached
//   through values off the reals: sqrt(−1)^2), complex balls whose
//   imaginary part is exactly 0 and whose real part rounds to a nonzero
//   double (rounded_complex_value); where every ball held zero,
//   decide_zero.
// - SignsNearPoint answers many such questions of expressions in a variable
//   at a finite point: each value is e with the variable at the point, its
//   balls formed with the variable bound to the point's ball at each
//   precision, every node's ball kept from one question to the next (a
//   chain's nested levels cost their distinct nodes once); the zero test is
//   asked of e with the point substituted. A point without a finite ball
//   leaves only the domains' and the zero test's proofs.
// - Cost: budgeted (the given budget or the thread's current one) per node
//   evaluated and by the zero test; a Budget stop propagates. Interns only
//   the substituted expressions the zero test is asked about.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"
#include "core/primitive/primitive_row.hpp"

namespace quorvane {

// The ball precisions in turn: the first settles almost every sign; the
// later ones settle cancellations of a few hundred and a few thousand bits.
inline constexpr uint32_t kSignPrecisions[] = {128, 512, 2048};

std::optional<int8_t> decide_sign(ExprId e, ExprPool& pool, Budget* budget = nullptr);

// The value among `values` that a call picking an argument by their order
// is (the row's picked_argument: min(−4, 0) is −4): the index of the least
// or the greatest, where the sign of its difference with each other value
// is proven (decide_sign; rationals compared exactly), the first of equal
// ones, and whether it is strictly less (greater) than every other.
// Absent where a sign is not proven (a value that may not be real, values
// the balls and the zero test cannot tell apart), or for None.
struct PickedValue {
  size_t index;
  bool strict;
};
std::optional<PickedValue> picked_argument_value(PickedArgument pick, std::span<const ExprId> values, ExprPool& pool,
                                                 Budget* budget = nullptr);

// The value near a number v of a function that jumps at numbers (the rows
// of floor, ceil and round, whose step_side_value is set, and sign's), where
// v is proven strictly between two of its breaks: the integer the steps
// enclose v in (k < v < k + 1 for floor and ceil, k − 1/2 < v < k + 1/2 for
// round, both proven by decide_sign) or v's sign (sign(e^(−1)) is 1).
// Absent for other rows, for v holding a symbol, and where that is not
// proven (v at a break, or past 2^52, where no double places it).
// StepDoubles::Skipped: nothing is asked of a v whose double lies on a
// break (3/2 + sin(0) for round), where proving its side costs the balls at
// every precision and the zero test; for a caller to whom the value is a
// fold it may leave undone.
enum class StepDoubles : uint8_t { Proven, Skipped };
std::optional<BigRat> step_value_between_breaks(const PrimitiveRow& row, ExprId v, ExprPool& pool,
                                                Budget* budget = nullptr,
                                                StepDoubles doubles_on_a_step = StepDoubles::Proven);

// Whether e is 0 at every value of its symbols: True where decide_zero
// proves it zero, False where it is proven nonzero at each of them (e
// simplified has no symbols and decide_zero proves it nonzero, decide_sign
// proves its sign from their domains, or it is k + f(u) − f(w) for f floor
// or ceil and u − w a number d, and −k is not a value that difference takes:
// floor(r + 1) − floor(r)), Unknown otherwise. decide_zero's False for e with
// symbols says only that e is not 0 at all of them: min(r, 0) − min(r, −1)
// is 0 at every r ≤ −1.
Truth decide_zero_at_every_value(ExprId e, ExprPool& pool, Budget* budget = nullptr);

// Whether e is a constant proven not real: complex balls put its imaginary
// part away from 0 (sqrt(−1), ((−8)^(1/3))^2), where decide_sign has no sign
// for it. False where that is not proven (a symbol, a value decide_sign
// reads as real, or one the complex balls do not read).
bool proven_not_real(ExprId e, const ExprPool& pool, Budget* budget = nullptr);

class SignsNearPoint {
 public:
  SignsNearPoint(ExprPool& pool, ExprId var, ExprId point, Budget* budget = nullptr);
  ~SignsNearPoint();
  SignsNearPoint(const SignsNearPoint&) = delete;
  SignsNearPoint& operator=(const SignsNearPoint&) = delete;

  // The sign of e's value with the variable at the point.
  std::optional<int8_t> at_point(ExprId e);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorvane
