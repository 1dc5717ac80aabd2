// Whether an expression has a value: the one answer to "has this constant a
// value?", beside the zero test it rests on, which the integrator, the sums,
// the matrices and the limits ask.
//
// Contract:
// - True (no value wherever the symbols are) when the expression holds, in a
//   node of any kind (a Piecewise branch, a BigO and a quantifier's body
//   included):
//   - a Float that is NaN or infinite;
//   - a negative power (an exponent below 0: an Integer, Rational or Float,
//     or a number read exactly, -1·2 as the parser writes -2) of a base that
//     is zero: the number 0 or 0.0 (a pole written with numbers), or a base
//     decide_zero proves zero (1/(x − x), (√2² − 2)^−1);
//   - a call at a pole of its function, by every pole column of the function
//     table (core/primitive/poles.hpp): the row's exact_pole at arguments read
//     exactly (over Q, through the one square root they hold, finite Floats
//     as their rationals: log 0, Γ(−2), K(√2² − 1), F(2 | 1)); for a
//     function of one argument, the argument decide_zero proves equal to a
//     pole (log(x − x), Γ(log(exp(−3)))), the poles tried being 0, 1 and the
//     integer the argument's value at a point is near; the pi_poles families
//     (tan at π/2 + kπ: the argument proven equal to the pole its value at a
//     point names, π written 4·atan(1)), an outward family's amplitude whose
//     enclosure lies past offset·π (F(√3 | 1)), the family's condition on the
//     other arguments read exactly or proven by decide_zero; the poles off the
//     real axis (imaginary_pole and the imaginary families: atan(i),
//     tanh(i·π/2)), read on −i·z for an argument z that has no real value at
//     the point.
// - Unknown where no such node is proven but a base or an argument stands at
//   a candidate pole the zero test cannot place (zero where x, y > 0 only:
//   sqrt(x·y) − sqrt(x)·sqrt(y)); an outward amplitude that no enclosure puts
//   on either side of the edge stays Unknown even when the difference is
//   proven nonzero (its side is unknown), and so does a parameter of such a
//   family that the zero test cannot prove 1 or not 1.
// - False otherwise.
// - ∞ and BigO: not judged by default (a limit point and an order term to
//   limits and series); no value (True, `at` absent) for a caller that needs
//   numbers and asks with InfinityIs::NoValue (the sums, the matrices: the
//   algebra would fold ∞ − ∞ and 0·∞ to 0, holds_non_value, zero_test.hpp).
// - Not judged: calls of functions without a row
//   or a pole column (an unknown function has no value to judge, sin none),
//   values off the reals (log(−1) = iπ has one).
// - `at` names the expression the verdict rests on: the base, or the
//   argument minus its pole, that the zero test proved zero (True) or could
//   not place (Unknown); absent for a pole written with numbers, a
//   non-finite Float and False. With Unknown, `numerically_zero` says every
//   ball of `at` at the zero test's sample points held zero: evidence, never
//   a proof, for a caller that refuses on it (the sums do).
// - Cost: one search of the expressions memoised by id (a shared DAG costs
//   its distinct nodes, a chain 10^5 deep no stack), the values at a point of
//   every argument from one evaluation (PointValues), then one
//   decide_zero_each of every doubtful difference together, except those of
//   a node with a pole written with numbers inside it (the verdict of all
//   that holds it is settled: a chain of quotients at a pole asks nothing of
//   its levels); an UndefinedAt keeps all of it from one question to the
//   next. Each node searched and
//   each candidate charges the budget (or the thread's current one); a
//   Budget stop propagates, a size cap met inside an exact reading leaves that
//   reading unread. New nodes (the differences asked about) stay in the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// How ∞ and BigO are read: not judged, or as no value.
enum class InfinityIs : uint8_t { NotJudged, NoValue };

struct UndefinedAnswer {
  Truth truth = Truth::False;
  std::optional<ExprId> at;
  bool numerically_zero = false;
};

// The answers for one pool, kept from one question to the next: a caller that
// asks of many nested values (every level of a chain) pays for each node once.
class UndefinedAt {
 public:
  UndefinedAt(ExprPool& pool, Budget* budget = nullptr, InfinityIs infinity = InfinityIs::NotJudged);
  ~UndefinedAt();
  UndefinedAt(const UndefinedAt&) = delete;
  UndefinedAt& operator=(const UndefinedAt&) = delete;

  UndefinedAnswer answer(ExprId e);
  // The answers of several expressions, their doubts decided together. With
  // stop_at_doubt the zero test stops at the first difference (in the order
  // the expressions hold them, inner ones first) that it does not prove
  // nonzero, and those after it that no ball proves nonzero are Unknown
  // unasked (decide_zero_each): for a caller that refuses at the first doubt
  // and asks no more of this UndefinedAt.
  std::vector<UndefinedAnswer> answer_each(std::span<const ExprId> ids, bool stop_at_doubt = false);

  struct State;  // what is kept: the nodes searched, the differences and their answers

 private:
  std::unique_ptr<State> state_;
};

UndefinedAnswer undefined_at(ExprId e, ExprPool& pool, Budget* budget = nullptr,
                             InfinityIs infinity = InfinityIs::NotJudged);
// "{e} has no value" and ": {at} is zero" where `at` names it, each
// expression's text capped at max_bytes, where undefined_at proves e has no
// value (True); absent otherwise. The refusals of limits and series say so.
std::optional<std::string> no_value_text(ExprId e, ExprPool& pool, Budget* budget, size_t max_bytes);
std::vector<UndefinedAnswer> undefined_at_each(std::span<const ExprId> ids, ExprPool& pool, Budget* budget = nullptr,
                                               bool stop_at_doubt = false,
                                               InfinityIs infinity = InfinityIs::NotJudged);

}  // namespace quorvane
