// One row of the table of built-in functions: everything the system knows
// about one function, a column per consumer.
//
// Contract:
// - A row is constant data (function pointers, texts, flags); the table
//   (builtin_table.hpp) holds one per FunctionHead, in head order.
// - Each consumer reads its own column and nothing else: the registry's
//   operations (numeric_f64, numeric_ball, lean_theorem, the derivative
//   rules made from partials), the point evaluator and the compiled
//   functions (eval_expr), the interval evaluator (numeric_ball, numeric_ball_general; extended_enclosure
//   past a ball's exponent range), the point evaluator's
//   exact re-reading (exact_arguments_in_balls), the complex values of
//   constants that the zero test reads (complex_ball), the printers (forms), the infix parser (infix_name), the
//   three differentiations (partials, and diff's step name diff_step), the
//   e-graph simplifier's term text and reader (egraph_name), the StableHLO
//   emitter (stablehlo_op), the Lean exporter (lean_name), the rule
//   integrator and the driver's non-elementarity check (integral), and
//   truncated series and the closed forms of products (exact_value,
//   pi_multiple for the values limits return,
//   series_form, rational_series), limits (singularities, end_limits,
//   bounded_on_reals, exponential_form, branch_cuts, continuous_at_cut_ends,
//   complex_parts, sign_side_form, step_side_value; and with series the
//   argument a call of real values picks, picked_argument), whatever must refuse a constant
//   without a value (exact_pole, pi_poles, imaginary_pole), and the Lean
//   certificates (real_facts). A column that is empty (null, false,
//   Unlisted) means "this consumer leaves the function alone", which each
//   consumer documents.
// - Where a numeric formula is fixed for one path it lives in that path's
//   column only: gamma's double value is the Lanczos formula in numeric_f64
//   and MPFR's correctly rounded Gamma in eval_expr; erf's double value is
//   the Abramowitz–Stegun approximation while its ball is MPFR's rigorous one.
// - New columns (series, integration, code generation names) are new fields
//   with an empty default: rows that lack them need no edit, and no evaluator
//   or printer changes. A consumer never keeps a switch over functions of its
//   own: what it needs to know per function is a column.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/ball/arb_ball.hpp"
#include "core/ball/extended_interval.hpp"
#include "core/flint/function_series.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"
#include "core/primitive/antiderivative_rules.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/call_form.hpp"
#include "core/primitive/derivative_rules.hpp"
#include "core/primitive/poles.hpp"
#include "core/primitive/series_rules.hpp"

namespace quorvane {

// The double value of a call; absent for an argument count the function does
// not take (and the elliptic integrals' domain checks).
using NumericF64 = std::optional<double> (*)(std::span<const double> args);
// A one-argument double kernel.
using UnaryF64 = double (*)(double);
// The ball enclosure of the function over a ball (ArbBall's member), or absent.
using BallEnclosure = std::optional<ArbBall> (ArbBall::*)() const;
// The ball enclosure of a call of several arguments over their balls, in
// order, or absent.
using GeneralBallEnclosure = std::optional<ArbBall> (*)(std::span<const ArbBall* const> args);
// Whether a call's double value at these arguments lies where their last
// bits move it by many units in the last place (next to a pole).
using ArgumentSensitivity = bool (*)(std::span<const double> args);
// The principal value of a call of one argument over a complex ball, at a
// precision in bits: `out` encloses f(z) for every z in `z` (not finite where
// a pole or a cut's jump lies in the ball).
class AcbValue;
using ComplexBallEnclosure = void (*)(AcbValue& out, const AcbValue& z, int64_t prec);

// The real points where a function is not continuous, by kind.
enum class RealSingularities : uint8_t {
  None,
  ZeroOfArgument,        // log: at 0
  Integers,              // floor, ceil: steps at every integer
  HalfIntegers,          // round: steps at n + 1/2
  NonPositiveIntegers,   // Γ: poles at 0, −1, −2, …
  OddHalfPiMultiples,    // tan: poles where cos vanishes
  SignChange,            // sign: a step at 0
  ArgumentOne,           // the elliptic integrals: any argument equal to 1 (K's pole; held
                         // singular for the others too, which only keeps a point unsubstituted)
  CutOnNegativeAxis,     // atan2(y, x): a jump where y = 0 and x ≤ 0
};

// A call whose value is one of its real arguments, chosen by their order:
// min the least, max the greatest.
enum class PickedArgument : uint8_t { None, Least, Greatest };

// A call of one argument whose sign s (+1 or −1) is known near a point,
// written without the call there (abs(u) = s·u, sign(u) = s).
using SignSideForm = ExprId (*)(ExprPool& pool, ExprId argument, int8_t sign);

// The constant value of a step function (floor, ceil, round) on one side of
// a step: v the argument's value at a point, s the sign (+1 or −1) of the
// argument minus v on that side; absent where v is no step (the call is
// continuous there).
using StepSideValue = std::optional<BigRat> (*)(const BigRat& v, int8_t s);

// Where a call of one argument tends as its argument tends to +∞, to −∞, and
// to 0 from above for a function without real values below 0: 0, +∞ or −∞;
// Unlisted where the strategies of limits decide.
struct EndLimits {
  enum class Value : uint8_t { Unlisted, Zero, PlusInfinity, MinusInfinity };
  Value at_plus_infinity = Value::Unlisted;
  Value at_minus_infinity = Value::Unlisted;
  Value at_zero_from_above = Value::Unlisted;
};

// What a real call of one argument certainly is: differentiable with its
// ordinary value at every real argument (exp, sin) or at positive arguments
// only (log, sqrt), and positive wherever it is so (exp, cosh; sqrt at a
// positive argument). Unlisted: none of it is known.
struct RealFacts {
  enum class Smooth : uint8_t { Unlisted, Everywhere, AtPositiveArguments };
  Smooth smooth = Smooth::Unlisted;
  bool positive = false;
};

struct PrimitiveRow {
  FunctionHead head;
  Arity arity;      // the argument positions the function reads (and its display shows)
  // The enclosure of a constant call's principal value in complex balls,
  // which places constants off the reals (log(−2), asin(e), tan(i)) against
  // 0 for the zero test; null: such calls have no complex value there.
  ComplexBallEnclosure complex_ball = nullptr;
  CallForms forms = {};  // display (plain), LaTeX, Unicode
  // The registry's double value; every row has one.
  NumericF64 numeric_f64;
  // The point evaluators' kernel (eval_expr and the compiled functions) for
  // a call of one argument, where it is a plain function of a double; null:
  // they compute the call by numeric_f64 (point_kernel, builtin_table.hpp).
  // It is the C library's or MPFR's function, within eval_expr_error.
  UnaryF64 eval_expr = nullptr;
  // That kernel's worst relative error at any argument where its value is
  // a normal double, in units of 2^-53: the C library's documented worst
  // case in units in the last place, twice over (a unit in the last place
  // is up to two such units), and above the worst test_kernel_errors.cpp
  // finds against MPFR; 1 for a correctly rounded kernel (sqrt, MPFR's Γ),
  // 0 for an exact one (abs, floor). Absent: no claim, and eval_expr's
  // bound on its own rounding (relative_error_bound.hpp) leaves the call
  // out.
  std::optional<double> eval_expr_error = std::nullopt;
  // Their kernel for a call of several arguments where it is not
  // numeric_f64; null: numeric_f64.
  NumericF64 eval_expr_general = nullptr;
  // The rigorous enclosure over the first argument's ball, which the
  // registry and the interval evaluator both use; null: none (the interval
  // evaluator leaves calls of this function without a ball).
  BallEnclosure numeric_ball = nullptr;
  // The interval evaluator's enclosure of a call of several arguments;
  // null: none (such calls get no ball).
  GeneralBallEnclosure numeric_ball_general = nullptr;
  // The enclosure over intervals of the extended line (extended_interval.hpp),
  // the arguments in order, for what a ball cannot hold: an argument or a
  // value past MPFR's exponent range (exp(10^20) is [M, +∞]), or log at an
  // exact 0; eval_expr's reading in balls takes it where the ball enclosure
  // gives no finite result; null: such a call has no value there.
  ExtendedEnclosure extended_enclosure = nullptr;
  // Where the point evaluator reads a call again in balls from its exact
  // arguments (eval_expr.hpp): when an argument is exact but may be no
  // double (an Integer or Rational no double holds, or an expression) and
  // this says the doubles lie where their last bits move the value (F(φ | 1)
  // near π/2, where a rational φ rounded to a double kept three digits);
  // null: the double kernel's value stands.
  ArgumentSensitivity exact_arguments_in_balls = nullptr;
  // The Lean lemma stating the derivative; null: none.
  const char* lean_theorem = nullptr;
  // The partial derivatives in every argument (derivative_rules.hpp), the
  // one source of the function's derivative: diff, diff_forward and grad
  // apply them, and the registry's forward and reverse rules are made from
  // them; null: no derivative (every differentiation refuses the call).
  Partials partials = nullptr;
  // The step diff records for the chain rule of a call.
  const char* diff_step = "diff_primitive_registry";
  // Whether the infix parser accepts calls written with this name.
  bool infix_name = true;
  // The constructor of the e-graph program's term datatype for a call of one
  // argument (egraph_simplify/: "Sin" in "(Sin (Var \"v0\"))"); null: a call
  // travels into the e-graph whole, as an opaque leaf.
  const char* egraph_name = nullptr;
  // The StableHLO operation of a call of one argument ("sine" in
  // "%v0 = stablehlo.sine %arg0"); null: emitted StableHLO refuses the call.
  const char* stablehlo_op = nullptr;
  // The Lean 4 function a call of one argument is stated with ("Real.sin",
  // applied to the first argument); null: the call is written under its own
  // name, applied to every argument.
  const char* lean_name = nullptr;
  // The rule integrator's antiderivative and step names, and whether f over
  // a polynomial is non-elementary (antiderivative_rules.hpp); empty: no rule.
  IntegralColumn integral = {};
  // The value of a one-argument call at a rational argument where it is
  // rational (series_rules.hpp): series keep exact coefficients there, and
  // products write Γ at positive integers as factorials; null: the call is
  // left standing.
  ExactValue exact_value = nullptr;
  // The value at a rational argument where it is a rational multiple of π
  // (series_rules.hpp: asin(1) = π/2), which limits write as that multiple of
  // π when they return a value; null: none.
  ExactValue pi_multiple = nullptr;
  // The expression series expand in place of a call (series_rules.hpp);
  // null: the call expands by its partial derivatives.
  SeriesForm series_form = nullptr;
  // The function's truncated power series over Q by FLINT
  // (core/flint/function_series.hpp: exp, log, sin, cos, tan, sinh, cosh,
  // tanh, atan, asin), which the rational expansions compose with their
  // argument's series at the expansion point it names; absent: the call is
  // left to the lazy series.
  std::optional<FunctionSeries> rational_series = std::nullopt;
  // The call written with exp and log alone (series_rules.hpp: sinh, cosh,
  // tanh, sqrt), which limits at infinity compare with other exponentials;
  // null: the call is compared as it stands.
  ExponentialForm exponential_form = nullptr;
  // The call written with sin, cos and exp of plainer arguments, an identity
  // wherever the call has a value (series_rules.hpp: tan as sin/cos, sinh
  // through exp(u) and exp(−u), sin and cos of sums and integer multiples
  // by the addition formulas), whose relations (sin² + cos² = 1,
  // exp(u)·exp(−u) = 1) the zero test's reading knows; null or the call
  // itself: the call is read as it stands.
  ReadingForm reading_form = nullptr;
  // The cosine and sine of a call of one argument, algebraic in the argument
  // (series_rules.hpp: cos(atan t) = (1 + t²)^(−1/2)), which the reading
  // forms of sin and cos put in place of the cosine and sine of an angle
  // that is such a call; null: sin and cos of the call stand.
  AngleForm angle_form = nullptr;
  // Where a real call stops being continuous (limits substitute a point only
  // away from there); None: continuous wherever its arguments are finite.
  RealSingularities singularities = RealSingularities::None;
  // The call written for an argument of one known sign (abs, sign): limits
  // read abs(x)/x from each side as x/x and −x/x, where abs has no
  // derivative at 0; null: the call is read as it stands.
  SignSideForm sign_side_form = nullptr;
  // The call's constant value on each side of a step (floor, ceil, round):
  // limits read floor(x) at 0 as 0 from above and −1 from below, where the
  // call has no expansion; null: the call is read as it stands.
  StepSideValue step_side_value = nullptr;
  // Which of its arguments the call is, by their order (min, max): limits
  // and series write such a call of constants whose differences have
  // proven signs as the argument it picks (min(−4, 0) is −4 beside a step
  // of floor(2x) at 0); None: the call is read as it stands.
  PickedArgument picked_argument = PickedArgument::None;
  // Where a one-argument call's principal branch jumps off the real line
  // (branch_cuts.hpp), and the call written on one side of a piece of a cut
  // as a function analytic there: limits take an argument that approaches a
  // cut from off it by that form (log(i·x − 1) as x → 0− is −iπ, not
  // log(−1)); None: no cut; Unlisted: cuts no form describes, which limits
  // refuse to approach from off the real line.
  BranchCuts branch_cuts = BranchCuts::None;
  CutSideForm cut_side_form = nullptr;
  // Whether the call tends to its value at an end of its cuts from every
  // direction (sqrt at 0, asin and acos at ±1): a limit there needs no side;
  // false: the end is a singularity (log at 0, atan at ±i) or unlisted.
  bool continuous_at_cut_ends = false;
  // The call's real and imaginary parts from its argument's (branch_cuts.hpp:
  // exp, log, sqrt), which limits and series read to place a value off the
  // reals against a cut; null: the parts of a call off the reals are not read.
  ComplexPartsForm complex_parts = nullptr;
  // Whether a call at exact rational arguments is a pole, with no value
  // (poles.hpp: log(0), Γ(−2), K(1); not E(1) = 1, nor F(1, 1)): what the
  // integrator and the sums refuse as a constant without a value; null:
  // no rational arguments make a pole.
  ExactPole exact_pole = nullptr;
  // The poles at irrational points (offset + k)·π of a one-argument call
  // (tan at π/2 + kπ), which no rational argument reaches: what the
  // matrices refuse as an entry without a value; not listed: none.
  PiPeriodicPoles pi_poles = {};
  // Whether i·t is a pole of a one-argument call, for a rational t (atan at
  // ±i, poles.hpp); null: no pole on the imaginary axis at i·t, t rational.
  ExactPole imaginary_pole = nullptr;
  // The limits of a call of the variable itself at the ends of the line and
  // at 0 from above (EndLimits: exp at ±∞, log at +∞ and 0), which limits
  // return without a strategy; a two-sided or left limit at a listed 0 from
  // above is a pole without a side; unlisted: the strategies decide.
  EndLimits end_limits = {};
  // Whether its real values stay in a bounded set whatever the argument
  // (sin, atan): a limit at infinity may keep such a call as a bounded
  // factor or term.
  bool bounded_on_reals = false;
  // Where a real call is smooth and positive (RealFacts): the Lean
  // certificates (core/lean/step_relation.cpp) state a derivative only where
  // every call of it is smooth; unlisted: nowhere.
  RealFacts real_facts = {};

  std::string_view name() const noexcept { return function_head_name(head); }
};

}  // namespace quorvane
