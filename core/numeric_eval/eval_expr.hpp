// Point evaluation of an expression, directly on its pool, in double precision.
//
// Symbols take their values from `bindings` (only Symbol nodes consult it);
// numbers are their exact values rounded once, but relations between
// two numbers are decided exactly by eval_const; Add, Mul, Pow, calls of
// every built-in with the argument counts its table row takes (by the row's
// point kernel, builtin_table.hpp: erf by the C library, gamma as MPFR's
// Gamma rounded once, the elliptic integrals NaN outside their domain), and
// Piecewise (first true branch, else the default) evaluate; a Predicate used
// as a value is 1.0 or 0.0. Conditions are three-valued: comparisons of two
// values use IEEE semantics, And/Or/Not combine left to right, and an
// undecided condition makes its Piecewise absent. Anything else (an unbound
// symbol, an unknown function, a quantifier, BigO, RootSum) makes the result
// absent. NaN and infinities are results, not absences.
//
// The rules are value_walk.hpp's, which the compiled functions (core/jit)
// share; numbers convert by value_rules.hpp (10^400/(10^400 + 1) is 1).
// Where an Integer or a Rational lies past the double range (an infinity or
// a nonzero number taken for 0 or a subnormal), or a step of the walk (a
// power, a call, a term or factor added) leaves it from finite nonzero
// operands (exp(1000) taken for inf, exp(-1000), 10^-200·10^-200 or
// 10^-200·(−10^-200) for 0; only a sum of opposites is an exact 0),
// the whole value is read again in balls, each symbol as the exact value of
// its double, or exactly where it is rational (rounded_value.hpp), and is
// the double nearest to it where they settle it: log(10^400) is 921.03,
// 10^400·10^-400 is 1, log(exp(1000)) is 1000, exp(1000)/exp(999) is e,
// 10^400·10^-377 is the even neighbour of 10^23, halfway between two
// doubles, and 10^2500 + 7 - 10^2500 is 7; a value past a ball's own
// exponent range by its sign and side (exp(10^20) is inf, its reciprocal 0,
// rounded_value.hpp); where they settle nothing (a step function at its step
// with no exact reading, the logarithm of a difference past a ball's range
// whose terms' sizes overlap, numbers longer than the ladder's cap of 2^18
// bits) the value rests on the double walk's surrogate and is NaN. A
// one-argument call whose argument only rounded onto a point where the
// function may change kind (a zero it crosses or ends at, 1.0 under log and
// acos, 0 under sqrt and log, a step function's 0; or ±1, where asin, acos,
// K and E end their real domains), the argument's exact reading not being
// that double, is read the same way (log(1 + 10^-20) is 10^-20, asin of the
// rational 1 + 10^-94 NaN), and so are a power to an exponent that is no
// integer or a negative one whose base only rounded onto 0 (sqrt(1 +
// 6e-310) − 1, 1/(10^30 + 2.8 − sqrt(10^60 − 4)), whose quotient is finite)
// and E at an argument past 1 that its kernel takes for 1; there the double
// walk's value stands where the balls settle nothing; an argument exactly
// there (cos(0) is 1, sqrt(x − x) is 0, atan(x) − atan(x) by the identity
// of its terms, and so exp(x)·exp(−x) − 1 and sin(x)² + cos(x)² − 1, their
// products of exponentials whose arguments cancel read as 1 and their
// squares of sin and cos, cosh and sinh as 1 less or more the other; a
// bound on its rounding that leaves none) leaves the value exact. A step
// function whose argument's value its terms so fix takes its value there
// (floor(exp(x)·exp(−x)) is 1). A step function's value is read again where a bound on its
// argument's rounding (products, integer powers, sums of one sign and
// library calls of exact arguments: relative_error_bound.hpp) does not keep
// the argument off every step, or where there is no bound and the
// argument's double is 0 or lies on a step (the table's singularities: an
// integer for floor and ceil, a half-integer for round, 0 for sign), first
// by the argument's exact reading, which the table's exact values decide,
// then in balls (ceil(-cos(x)) at 1e-10 is 0, -cos(1e-10) lying above -1);
// floor(x*y) at 0.21, floor(sin(x)) at 0.3, and a value other than 0 off
// every step with no bound stand as they are. A step the exact reading
// decides stands only where a double holds it: one that merely rounds to
// the double walk's (ceil(x·y) at 1 + 2^-52 and 2^60 + 256 is 2^60 + 513)
// is read with the whole value too. An argument with no exact reading
// that follows each of its leaves (relative_error_bound.hpp's
// moves_with_every_leaf: a term with a bound, or a sum of such terms) and
// lies below 2^51 is read alone in balls up the same ladder
// (step_ball_reading.hpp) against the step nearest its double: a ball on one
// side of it decides, and a ball over it as narrow as its inputs could come
// to the step without lying on it leaves the double walk's value, as no
// ladder would tell such an argument from the step it lies on
// (floor(log(x)/log(10)) at 1000 is 2.0, the argument being 3 exactly and
// its double 3 − 2^-51, at 128 bits; sign(sinh(x) − cosh(y)) at x = y = 45
// is −1, told at 512). Any other is read with the whole value up the ladder
// (floor(cos(x)) at 1e-300 is 0, told at 2048 bits). Each call keeps one memo of its own (flat, no
// allocation per node), so every distinct node is evaluated at most once
// (time linear in the DAG's distinct nodes), with no recursion on nesting
// depth. Reads the pool only;
// an id the pool never issued, or a relation or Not with too few arguments,
// is a ContractViolation.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/numeric_eval/value_walk.hpp"

namespace quorvane {

using EvalBindings = std::unordered_map<ExprId, double>;

// The Budget, when given, is charged a unit per node evaluated.
std::optional<double> eval_expr(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                Budget* budget = nullptr);

// The same evaluation, and when the value is absent the node that made it
// so (value_walk.hpp's first_absence), for a message that names it.
struct EvalOutcome {
  std::optional<double> value;
  std::optional<Absence> absence;
};
EvalOutcome eval_expr_explained(ExprId expr, const EvalBindings& bindings, const ExprPool& pool,
                                Budget* budget = nullptr);

// eval_expr of many expressions at one point: the value of every node is kept
// from one expression to the next, so expressions that share nodes (the
// arguments along a chain of calls) cost their distinct nodes once in all.
class PointValues {
 public:
  PointValues(const ExprPool& pool, EvalBindings bindings);
  ~PointValues();
  PointValues(const PointValues&) = delete;
  PointValues& operator=(const PointValues&) = delete;

  // A symbol's value: for the nodes evaluated from now on. A symbol already
  // evaluated unbound stays without a value, and so do the nodes above it.
  void bind(ExprId symbol, double value);
  std::optional<double> value(ExprId expr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane
