// The 27 built-in functions as rows of one table, and the Primitive objects
// the registry holds for them.
#include "core/primitive/builtin_table.hpp"

#include <array>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iterator>
#include <limits>

#include "core/flint/arb.hpp"
#include "core/kernel/arity.hpp"
#include "core/primitive/numeric_kernels.hpp"

namespace quorvane {

// The base class answers every optional question with "nothing known": any number of arguments,
// plain call notation, no rewriting, no derivative, no ball and no theorem. A primitive overrides
// just what it can supply, and callers must be ready for the empty answer.
Arity Primitive::arity() const { return Arity{0, kAnyArity}; }
CallForm Primitive::display_form() const { return CallForm::call(); }
std::optional<ExprId> Primitive::simplify(std::span<const ExprId>, ExprPool&) const { return std::nullopt; }
std::optional<ExprId> Primitive::diff_forward(std::span<const ExprId>, ArgumentDerivatives&, ExprPool&) const {
  return std::nullopt;
}
// An empty optional means that there is no reverse rule, which differs from a present vector
// holding zero adjoints.
std::optional<std::vector<ExprId>> Primitive::diff_reverse(std::span<const ExprId>, ExprId, ExprPool&) const {
  return std::nullopt;
}
std::optional<ArbBall> Primitive::numeric_ball(std::span<const ArbBall>) const { return std::nullopt; }
const char* Primitive::lean_theorem() const { return nullptr; }

namespace {

template <class T>
const T& at(std::span<const T> args, size_t i) {
  // Checked before the read, so a call with too few arguments fails with the length and the index
  // instead of reading past the span.
  if (i >= args.size()) fail_index_out_of_bounds(args.size(), i);
  return args[i];
}

// A unary kernel from a C function of one double.
template <double (*F)(double)>
std::optional<double> unary(std::span<const double> a) {
  // The result is present whenever the argument is: outside the domain it is a NaN inside the
  // optional, as for sqrt at −1, and not nullopt. Arguments after the first are ignored.
  return F(at(a, 0));
}

// The wrappers c_sin to c_atan give each overloaded std function one plain address of type
// double(double). The table needs that both as a template argument of unary and as a constant in
// the eval_expr column, where the addresses are also compared.
double c_sin(double x) { return std::sin(x); }
double c_cos(double x) { return std::cos(x); }
double c_exp(double x) { return std::exp(x); }
double c_log(double x) { return std::log(x); }
double c_sqrt(double x) { return std::sqrt(x); }
double c_tan(double x) { return std::tan(x); }
double c_sinh(double x) { return std::sinh(x); }
double c_cosh(double x) { return std::cosh(x); }
double c_tanh(double x) { return std::tanh(x); }
double c_asin(double x) { return std::asin(x); }
double c_acos(double x) { return std::acos(x); }
double c_atan(double x) { return std::atan(x); }
// Inherits the absolute error of erf_approximation, so far out in the tail the digits carry no
// meaning: erfc(5) is about 1.5e-12, well under that error. The eval_expr column takes c_erfc_libm
// instead.
double c_erfc(double x) { return 1 - erf_approximation(x); }
// The point evaluators' erf and erfc: the C library's, accurate to a few
// units in the last place (erfc without the cancellation of 1 − erf).
double c_erf(double x) { return std::erf(x); }
double c_erfc_libm(double x) { return std::erfc(x); }
double c_abs(double x) { return std::fabs(x); }
// A NaN fails both comparisons and comes out as 0, as do 0.0 and −0.0; c_sign_of_value exists for
// the callers that must keep the NaN.
double c_sign(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
// The point evaluators read a NaN as a value that does not exist (sqrt(−1)):
// whatever is built on it has none either, as floor, abs and atan2 of it.
double c_sign_of_value(double x) { return std::isnan(x) ? x : c_sign(x); }
double c_floor(double x) { return std::floor(x); }
double c_ceil(double x) { return std::ceil(x); }
// std::round takes halves away from zero, whatever the rounding mode: 2.5 gives 3 and −2.5 gives
// −3. The cases in round_beside must agree with this at every half-integer.
double c_round(double x) { return std::round(x); }

// min and max: a NaN operand gives way to the other.
double pick(double a, double b, bool smaller) {
  // With two NaNs the first test returns b, itself a NaN, so the result is NaN only when neither
  // operand is a number. On a tie the strict comparisons keep a, which shows for signed zeros:
  // pick(0.0, −0.0, true) is 0.0.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return smaller ? (b < a ? b : a) : (b > a ? b : a);
}

// A complex-ball function of Arb's, as the table's column. On a cut Arb takes
// the sides branch_cuts.hpp names (asin(2) = π/2 − i·log(2 + √3), from
// below), and a ball across one gets an enclosure of both sides' values.
template <void (*F)(acb_t, const acb_t, slong)>
void complex_unary(AcbValue& out, const AcbValue& z, int64_t prec) {
  // Arb counts precision in bits; the cast only adapts the table's fixed-width type to FLINT's
  // slong.
  F(out.get_mutable(), z.get(), static_cast<slong>(prec));
}

// abs(u) = s·u and sign(u) = s where u has the sign s.
ExprId abs_of_signed(ExprPool& pool, ExprId u, int8_t s) { return s > 0 ? u : pool.mul({pool.integer_i32(-1), u}); }
// The argument is unused but keeps the signature of abs_of_signed, so that both fit the
// sign_side_form column. Both expect s to be +1 or −1; abs_of_signed would treat 0 as negative.
ExprId sign_of_signed(ExprPool& pool, ExprId, int8_t s) { return pool.integer_i32(s); }

// Beside a step v, floor is v above it and v − 1 below; ceil v + 1 and v;
// round (steps at half-integers) ceil(v) above and floor(v) below.
std::optional<BigRat> floor_beside(const BigRat& v, int8_t s) {
  // Away from an integer floor is locally constant and there is no step to describe, hence the
  // empty answer.
  if (!v.is_integer()) return std::nullopt;
  // Beside 3 this gives 3 from above (3.1) and 2 from below (2.9). The value at v itself plays no
  // part.
  return s > 0 ? v : v - BigRat::from_i64(1);
}
std::optional<BigRat> ceil_beside(const BigRat& v, int8_t s) {
  if (!v.is_integer()) return std::nullopt;
  // Beside 3 this gives 4 from above (3.1) and 3 from below (2.9), the mirror image of
  // floor_beside.
  return s > 0 ? v + BigRat::from_i64(1) : v;
}
std::optional<BigRat> round_beside(const BigRat& v, int8_t s) {
  // A half-integer is a v whose double is an integer while v is not: 5/2 passes, 3 fails the
  // second test and 1/3 the first.
  if (!(v + v).is_integer() || v.is_integer()) return std::nullopt;
  // The division must round towards −∞ for negative steps to come out right. At −5/2 it gives −3,
  // so the answers are −3 below and −2 above, matching round(−2.6) and round(−2.4); truncation
  // would give −2 and shift both by one.
  const BigInt below = BigInt::fdiv(v.numerator(), v.denominator());
  return BigRat(s > 0 ? below + BigInt(int64_t{1}) : below);
}

// The kernels written out from here on check the argument count themselves and answer a wrong one
// with nullopt, where a kernel made by unary fails through at when its argument is missing.
std::optional<double> f_elliptic_k(std::span<const double> a) {
  if (a.size() != 1) return std::nullopt;
  return elliptic_k(a[0]);
}
std::optional<double> f_elliptic_e(std::span<const double> a) {
  // One kernel serves both arities in the row: E(m) with one argument and E(φ, m) with two. The
  // amplitude comes first, so the parameter moves from a[0] to a[1] between the two calls.
  if (a.size() == 1) return elliptic_e_complete(a[0]);
  if (a.size() == 2) return elliptic_e_incomplete(a[0], a[1]);
  return std::nullopt;
}
std::optional<double> f_elliptic_f(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  return elliptic_f(a[0], a[1]);
}
std::optional<double> f_elliptic_pi(std::span<const double> a) {
  if (a.size() != 3) return std::nullopt;
  // The order is characteristic, amplitude, parameter. The row depends on it: its pi_poles entry
  // names argument 1, the amplitude, while the row of F names argument 0.
  return elliptic_pi(a[0], a[1], a[2]);
}

// The general ball kernels receive pointers to the argument balls. After the count check each
// pointer is followed without a null test, so callers must pass only valid ones.
std::optional<ArbBall> ball_elliptic_f(std::span<const ArbBall* const> a) {
  if (a.size() != 2) return std::nullopt;
  return elliptic_f_enclosure(*a[0], *a[1]);
}
std::optional<ArbBall> ball_elliptic_e(std::span<const ArbBall* const> a) {
  // The complete integral E(m) is refused here because the row's numeric_ball column, a member
  // function of one ball, encloses it.
  if (a.size() != 2) return std::nullopt;
  return elliptic_e_enclosure(*a[0], *a[1]);
}
std::optional<ArbBall> ball_elliptic_pi(std::span<const ArbBall* const> a) {
  if (a.size() != 3) return std::nullopt;
  return elliptic_pi_enclosure(*a[0], *a[1], *a[2]);
}
std::optional<ArbBall> ball_atan2(std::span<const ArbBall* const> a) {
  if (a.size() != 2) return std::nullopt;
  // The first ball is y and the second x, the same order as in f_atan2; swapping them in one place
  // only would make the enclosure miss the double value.
  return atan2_enclosure(*a[0], *a[1]);
}
std::optional<ArbBall> ball_min(std::span<const ArbBall* const> a) {
  if (a.size() != 2) return std::nullopt;
  return min_enclosure(*a[0], *a[1]);
}
std::optional<ArbBall> ball_max(std::span<const ArbBall* const> a) {
  if (a.size() != 2) return std::nullopt;
  return max_enclosure(*a[0], *a[1]);
}
// F(φ, m) is Π with characteristic 0, so both tests share elliptic_near_pole and differ only in
// that first argument. A wrong argument count answers false before anything is read.
bool near_pole_f(std::span<const double> a) { return a.size() == 2 && elliptic_near_pole(0, a[0], a[1]); }
bool near_pole_pi(std::span<const double> a) { return a.size() == 3 && elliptic_near_pole(a[0], a[1], a[2]); }
std::optional<double> f_atan2(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  // C's argument order, y then x: atan2(1, 0) is π/2 while atan2(0, 1) is 0.
  return std::atan2(a[0], a[1]);
}
std::optional<double> f_min(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  // Goes through pick instead of a bare comparison so that a NaN operand is passed over: f_min of
  // NaN and 1 is 1, while min_of_values gives NaN for the same pair.
  return pick(a[0], a[1], true);
}
std::optional<double> f_max(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  return pick(a[0], a[1], false);
}
// min and max for the point evaluators: a NaN operand is no value, and gives
// none.
std::optional<double> min_of_values(std::span<const double> a) {
  // The size test stands first so that a[1] is read only when it exists. Any other count falls
  // through to f_min, which answers nullopt; a wrong call and a NaN operand therefore stay
  // distinct here.
  if (a.size() == 2 && (std::isnan(a[0]) || std::isnan(a[1]))) return std::numeric_limits<double>::quiet_NaN();
  return f_min(a);
}
std::optional<double> max_of_values(std::span<const double> a) {
  if (a.size() == 2 && (std::isnan(a[0]) || std::isnan(a[1]))) return std::numeric_limits<double>::quiet_NaN();
  return f_max(a);
}

using H = FunctionHead;
using F = CallForm;
// Lower and upper bound are equal, so exactly one argument is admitted; rows with a choice, such
// as EllipticE with {1, 2}, write their own pair.
constexpr Arity kOne{1, 1};
constexpr Arity kTwo{2, 2};

// Forms that differ from name(a, ...) in some format; every other field of
// CallForms keeps its default.
constexpr CallForms latex_head(const char* head) { return CallForms{.latex = F::call(head)}; }
// The display form is not set and keeps its default, so arcsin, arccos, arctan and ln change their
// spelling only in LaTeX and Unicode output.
constexpr CallForms heads(const char* latex, const char* unicode) {
  return CallForms{.latex = F::call(latex), .unicode = F::call(unicode)};
}
// LaTeX accepts \middle only between a \left and its \right, so this separator belongs in forms
// whose delimiters are written that way, as the elliptic rows' are.
constexpr const char* kMiddleBar = "\\,\\middle|\\,";

// Columns left out of a row are empty: see primitive_row.hpp for what each
// consumer does then.
constexpr PrimitiveRow kRows[] = {
    {.head = H::Sin, .arity = kOne, .complex_ball = complex_unary<acb_sin>, .forms = latex_head("\\sin"), .numeric_f64 = unary<c_sin>, .eval_expr = c_sin, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::sin, .lean_theorem = "Real.sin_deriv",
     .partials = partials::sin, .diff_step = "diff_sin",
     .egraph_name = "Sin", .stablehlo_op = "sine", .lean_name = "Real.sin",
     .integral = {.antiderivative = antiderivatives::sin, .step = "int_sin",
                  .over_polynomial_nonelementary = true},
     .exact_value = exact_values::zero_at_zero, .rational_series = FunctionSeries::Sin,
     .reading_form = reading_forms::sin, .bounded_on_reals = true,
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere}},
    {.head = H::Cos, .arity = kOne, .complex_ball = complex_unary<acb_cos>, .forms = latex_head("\\cos"), .numeric_f64 = unary<c_cos>, .eval_expr = c_cos, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::cos, .lean_theorem = "Real.cos_deriv",
     .partials = partials::cos, .diff_step = "diff_cos",
     .egraph_name = "Cos", .stablehlo_op = "cosine", .lean_name = "Real.cos",
     .integral = {.antiderivative = antiderivatives::cos, .step = "int_cos",
                  .over_polynomial_nonelementary = true},
     .exact_value = exact_values::one_at_zero, .rational_series = FunctionSeries::Cos,
     .reading_form = reading_forms::cos, .bounded_on_reals = true,
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere}},
    {.head = H::Exp, .arity = kOne, .complex_ball = complex_unary<acb_exp>, .forms = {.latex = F::exponent(), .unicode = F::exponent()},
     .numeric_f64 = unary<c_exp>, .eval_expr = c_exp, .eval_expr_error = 4, .numeric_ball = &ArbBall::exp, .extended_enclosure = extended_enclosures::exp,
     .lean_theorem = "Real.exp_deriv",
     .partials = partials::exp, .diff_step = "diff_exp",
     .egraph_name = "Exp", .stablehlo_op = "exponential", .lean_name = "Real.exp",
     .integral = {.antiderivative = antiderivatives::exp, .step = "int_exp", .linear_step = "int_exp_linear",
                  .over_polynomial_nonelementary = true},
     .exact_value = exact_values::one_at_zero, .rational_series = FunctionSeries::Exp,
     .complex_parts = complex_parts_forms::exp,
     .end_limits = {.at_plus_infinity = EndLimits::Value::PlusInfinity,
                    .at_minus_infinity = EndLimits::Value::Zero},
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere, .positive = true}},
    {.head = H::Log, .arity = kOne, .complex_ball = complex_unary<acb_log>, .forms = heads("\\ln", "ln"), .numeric_f64 = unary<c_log>, .eval_expr = c_log, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::log, .extended_enclosure = extended_enclosures::log, .lean_theorem = "Real.log_deriv",
     .partials = partials::log, .diff_step = "diff_log",
     .egraph_name = "Log", .stablehlo_op = "log", .lean_name = "Real.log",
     .integral = {.antiderivative = antiderivatives::log, .step = "int_log"},
     .exact_value = exact_values::zero_at_one, .rational_series = FunctionSeries::Log,
     .singularities = RealSingularities::ZeroOfArgument,
     .branch_cuts = BranchCuts::NegativeReals, .cut_side_form = cut_side_forms::log,
     .complex_parts = complex_parts_forms::log,
     .exact_pole = exact_poles::zero_argument,
     .end_limits = {.at_plus_infinity = EndLimits::Value::PlusInfinity,
                    .at_zero_from_above = EndLimits::Value::MinusInfinity},
     .real_facts = {.smooth = RealFacts::Smooth::AtPositiveArguments}},
    {.head = H::Sqrt, .arity = kOne, .complex_ball = complex_unary<acb_sqrt>, .forms = {.latex = F::enclose("\\sqrt{", "}"), .unicode = F::radical("√")},
     .numeric_f64 = unary<c_sqrt>, .eval_expr = c_sqrt, .eval_expr_error = 1, .numeric_ball = &ArbBall::sqrt, .extended_enclosure = extended_enclosures::sqrt,
     .lean_theorem = "Real.sqrt_deriv",
     .partials = partials::sqrt, .diff_step = "diff_sqrt",
     .egraph_name = "Sqrt", .stablehlo_op = "sqrt", .lean_name = "Real.sqrt",
     .integral = {.refusal = "∫ sqrt(x) — not in the supported Risch subset"},
     .exact_value = exact_values::sqrt, .series_form = series_forms::sqrt,
     .exponential_form = exponential_forms::sqrt,
     .branch_cuts = BranchCuts::NegativeReals, .cut_side_form = cut_side_forms::sqrt,
     .continuous_at_cut_ends = true, .complex_parts = complex_parts_forms::sqrt,
     .real_facts = {.smooth = RealFacts::Smooth::AtPositiveArguments, .positive = true}},
    {.head = H::Tan, .arity = kOne, .complex_ball = complex_unary<acb_tan>, .forms = latex_head("\\tan"), .numeric_f64 = unary<c_tan>, .eval_expr = c_tan, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::tan, .extended_enclosure = extended_enclosures::tan, .lean_theorem = "Real.tan_deriv",
     .partials = partials::tan, .exact_value = exact_values::zero_at_zero, .rational_series = FunctionSeries::Tan,
     .reading_form = reading_forms::tan,
     .singularities = RealSingularities::OddHalfPiMultiples, .pi_poles = {.offset_numerator = 1, .offset_denominator = 2}},
    {.head = H::Sinh, .arity = kOne, .complex_ball = complex_unary<acb_sinh>, .forms = latex_head("\\sinh"), .numeric_f64 = unary<c_sinh>, .eval_expr = c_sinh, .eval_expr_error = 8,
     .numeric_ball = &ArbBall::sinh, .extended_enclosure = extended_enclosures::sinh, .lean_theorem = "Real.sinh_deriv",
     .partials = partials::sinh, .integral = {.over_polynomial_nonelementary = true},
     .exact_value = exact_values::zero_at_zero, .rational_series = FunctionSeries::Sinh,
     .exponential_form = exponential_forms::sinh,
     .reading_form = exponential_forms::sinh,
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere}},
    {.head = H::Cosh, .arity = kOne, .complex_ball = complex_unary<acb_cosh>, .forms = latex_head("\\cosh"), .numeric_f64 = unary<c_cosh>, .eval_expr = c_cosh, .eval_expr_error = 8,
     .numeric_ball = &ArbBall::cosh, .extended_enclosure = extended_enclosures::cosh, .lean_theorem = "Real.cosh_deriv",
     .partials = partials::cosh, .integral = {.over_polynomial_nonelementary = true},
     .exact_value = exact_values::one_at_zero, .rational_series = FunctionSeries::Cosh,
     .exponential_form = exponential_forms::cosh,
     .reading_form = exponential_forms::cosh,
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere, .positive = true}},
    {.head = H::Tanh, .arity = kOne, .complex_ball = complex_unary<acb_tanh>, .forms = latex_head("\\tanh"), .numeric_f64 = unary<c_tanh>, .eval_expr = c_tanh, .eval_expr_error = 8,
     .numeric_ball = &ArbBall::tanh, .extended_enclosure = extended_enclosures::tanh, .lean_theorem = "Real.tanh_deriv",
     .partials = partials::tanh, .exact_value = exact_values::zero_at_zero, .rational_series = FunctionSeries::Tanh,
     .exponential_form = exponential_forms::tanh, .reading_form = exponential_forms::tanh,
     .pi_poles = {.offset_numerator = 1, .offset_denominator = 2, .imaginary = true}},
    {.head = H::Asin, .arity = kOne, .complex_ball = complex_unary<acb_asin>, .forms = heads("\\arcsin", "arcsin"), .numeric_f64 = unary<c_asin>, .eval_expr = c_asin, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::asin, .extended_enclosure = extended_enclosures::asin,
     .partials = partials::asin, .exact_value = exact_values::zero_at_zero, .pi_multiple = pi_multiples::asin, .rational_series = FunctionSeries::Asin,
     .angle_form = angle_forms::asin,
     .branch_cuts = BranchCuts::RealsBeyondOne, .cut_side_form = cut_side_forms::asin,
     .continuous_at_cut_ends = true},
    {.head = H::Acos, .arity = kOne, .complex_ball = complex_unary<acb_acos>, .forms = heads("\\arccos", "arccos"), .numeric_f64 = unary<c_acos>, .eval_expr = c_acos, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::acos, .extended_enclosure = extended_enclosures::acos,
     .partials = partials::acos, .exact_value = exact_values::zero_at_one, .pi_multiple = pi_multiples::acos,
     .angle_form = angle_forms::acos,
     .branch_cuts = BranchCuts::RealsBeyondOne, .cut_side_form = cut_side_forms::acos,
     .continuous_at_cut_ends = true},
    {.head = H::Atan, .arity = kOne, .complex_ball = complex_unary<acb_atan>, .forms = heads("\\arctan", "arctan"), .numeric_f64 = unary<c_atan>, .eval_expr = c_atan, .eval_expr_error = 4,
     .numeric_ball = &ArbBall::atan, .extended_enclosure = extended_enclosures::atan, .lean_theorem = "Real.arctan_deriv",
     .partials = partials::atan, .exact_value = exact_values::zero_at_zero, .rational_series = FunctionSeries::Atan,
     .angle_form = angle_forms::atan,
     .branch_cuts = BranchCuts::ImaginaryBeyondOne, .cut_side_form = cut_side_forms::atan,
     .imaginary_pole = exact_poles::unit_magnitude, .bounded_on_reals = true,
     .real_facts = {.smooth = RealFacts::Smooth::Everywhere}},
    // The registry's double value is the Abramowitz–Stegun approximation
    // (|error| ≤ 1.5e-7); the point evaluators' is the C library's erf, the
    // ball MPFR's erf with a rigorous radius.
    {.head = H::Erf, .arity = kOne, .numeric_f64 = unary<erf_approximation>, .eval_expr = c_erf, .eval_expr_error = 4, .numeric_ball = &ArbBall::erf, .extended_enclosure = extended_enclosures::erf,
     .partials = partials::erf, .exact_value = exact_values::zero_at_zero, .bounded_on_reals = true},
    {.head = H::Erfc, .arity = kOne, .numeric_f64 = unary<c_erfc>, .eval_expr = c_erfc_libm, .eval_expr_error = 12, .numeric_ball = &ArbBall::erfc, .extended_enclosure = extended_enclosures::erfc,
     .partials = partials::erfc, .exact_value = exact_values::one_at_zero, .bounded_on_reals = true},
    {.head = H::EllipticK, .arity = kOne, .complex_ball = complex_unary<acb_elliptic_k>, .forms = {.latex = F::enclose("K\\!\\left(", "\\right)")},
     .numeric_f64 = f_elliptic_k, .numeric_ball = &ArbBall::elliptic_k, .extended_enclosure = extended_enclosures::elliptic_k,
     .partials = partials::elliptic_k, .singularities = RealSingularities::ArgumentOne, .branch_cuts = BranchCuts::Unlisted,
     .exact_pole = exact_poles::parameter_one},
    {.head = H::EllipticE, .arity = {1, 2}, .complex_ball = complex_unary<acb_elliptic_e>, .forms = {.latex = F::enclose("E\\!\\left(", "\\right)", kMiddleBar)},
     .numeric_f64 = f_elliptic_e, .numeric_ball = &ArbBall::elliptic_e,
     .numeric_ball_general = ball_elliptic_e, .extended_enclosure = extended_enclosures::elliptic_e,
     .partials = partials::elliptic_e, .singularities = RealSingularities::ArgumentOne, .branch_cuts = BranchCuts::Unlisted},
    {.head = H::EllipticF, .arity = kTwo, .forms = {.latex = F::enclose("F\\!\\left(", "\\right)", kMiddleBar)},
     .numeric_f64 = f_elliptic_f, .numeric_ball_general = ball_elliptic_f, .exact_arguments_in_balls = near_pole_f,
     .partials = partials::elliptic_f, .singularities = RealSingularities::ArgumentOne, .branch_cuts = BranchCuts::Unlisted,
     .exact_pole = exact_poles::elliptic_f,
     .pi_poles = {.offset_numerator = 1, .offset_denominator = 2, .argument = 0, .when = exact_poles::parameter_one,
                  .outward = true}},
    {.head = H::EllipticPi, .arity = {3, 3},
     .forms = {.latex = F::enclose("\\Pi\\!\\left(", "\\right)", ";", kMiddleBar)}, .numeric_f64 = f_elliptic_pi,
     .numeric_ball_general = ball_elliptic_pi, .exact_arguments_in_balls = near_pole_pi, .partials = partials::elliptic_pi, .singularities = RealSingularities::ArgumentOne, .branch_cuts = BranchCuts::Unlisted,
     .exact_pole = exact_poles::elliptic_pi,
     .pi_poles = {.offset_numerator = 1, .offset_denominator = 2, .argument = 1, .when = exact_poles::either_is_one,
                  .outward = true}},
    {.head = H::Abs, .arity = kOne,
     .forms = {.display = F::enclose("|", "|"), .latex = F::enclose("\\left|", "\\right|"),
               .unicode = F::enclose("|", "|")},
     .numeric_f64 = unary<c_abs>, .eval_expr = c_abs, .eval_expr_error = 0, .numeric_ball = &ArbBall::abs, .extended_enclosure = extended_enclosures::abs, .exact_value = exact_values::abs,
     .sign_side_form = abs_of_signed},
    {.head = H::Sign, .arity = kOne, .numeric_f64 = unary<c_sign>, .eval_expr = c_sign_of_value, .eval_expr_error = 0,
     .numeric_ball = &ArbBall::sign, .extended_enclosure = extended_enclosures::sign, .exact_value = exact_values::sign,
     .singularities = RealSingularities::SignChange, .sign_side_form = sign_of_signed, .bounded_on_reals = true},
    {.head = H::Floor, .arity = kOne,
     .forms = {.latex = F::enclose("\\lfloor ", " \\rfloor"), .unicode = F::enclose("⌊", "⌋")},
     .numeric_f64 = unary<c_floor>, .eval_expr = c_floor, .eval_expr_error = 0, .numeric_ball = &ArbBall::floor, .extended_enclosure = extended_enclosures::floor,
     .exact_value = exact_values::floor, .singularities = RealSingularities::Integers,
     .step_side_value = floor_beside},
    {.head = H::Ceil, .arity = kOne,
     .forms = {.latex = F::enclose("\\lceil ", " \\rceil"), .unicode = F::enclose("⌈", "⌉")},
     .numeric_f64 = unary<c_ceil>, .eval_expr = c_ceil, .eval_expr_error = 0, .numeric_ball = &ArbBall::ceil, .extended_enclosure = extended_enclosures::ceil,
     .exact_value = exact_values::ceil, .singularities = RealSingularities::Integers,
     .step_side_value = ceil_beside},
    {.head = H::Round, .arity = kOne, .numeric_f64 = unary<c_round>, .eval_expr = c_round, .eval_expr_error = 0,
     .numeric_ball = &ArbBall::round, .extended_enclosure = extended_enclosures::round, .exact_value = exact_values::round, .singularities = RealSingularities::HalfIntegers,
     .step_side_value = round_beside},
    {.head = H::Atan2, .arity = kTwo, .numeric_f64 = f_atan2, .numeric_ball_general = ball_atan2, .extended_enclosure = extended_enclosures::atan2, .lean_theorem = "Real.arctan2",
     .singularities = RealSingularities::CutOnNegativeAxis},
    // The double value is the Lanczos formula; the point evaluator's is MPFR's
    // Gamma rounded once.
    {.head = H::Gamma, .arity = kOne, .complex_ball = complex_unary<acb_gamma>,
     .forms = {.display = F::call("Γ"), .latex = F::call("\\Gamma"), .unicode = F::call("Γ")},
     .numeric_f64 = unary<gamma_lanczos>, .eval_expr = gamma_correctly_rounded, .eval_expr_error = 1, .numeric_ball = &ArbBall::gamma, .extended_enclosure = extended_enclosures::gamma, .lean_theorem = "Real.Gamma",
     .exact_value = exact_values::gamma, .singularities = RealSingularities::NonPositiveIntegers,
     .exact_pole = exact_poles::non_positive_integer},
    // The registry's min and max ignore a NaN operand (IEEE fmin and fmax);
    // the point evaluators' give NaN.
    {.head = H::Min, .arity = kTwo, .numeric_f64 = f_min, .eval_expr_general = min_of_values,
     .numeric_ball_general = ball_min, .extended_enclosure = extended_enclosures::min, .infix_name = false,
     .picked_argument = PickedArgument::Least},
    {.head = H::Max, .arity = kTwo, .numeric_f64 = f_max, .eval_expr_general = max_of_values,
     .numeric_ball_general = ball_max, .extended_enclosure = extended_enclosures::max, .infix_name = false,
     .picked_argument = PickedArgument::Greatest},
};

// A function head added without a row, or a row without a head, stops the build here. The order
// check that follows could not notice a missing last row, because it walks only the rows that
// exist.
static_assert(std::size(kRows) == kBuiltinHeadCount);

constexpr bool rows_in_head_order() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // A row's position must equal its head's numeric value: Sin stands at 0, Cos at 1. Lookups
    // index without comparing heads, so two exchanged rows would silently give each function the
    // other's kernels and rules.
    if (static_cast<size_t>(kRows[i].head) != i) return false;
  }
  return true;
}
static_assert(rows_in_head_order(), "builtin_row indexes the table by head");

constexpr bool arities_fit_point_kernels() {
  for (const PrimitiveRow& row : kRows) {
    // Only the upper bound matters, since fewer arguments fit as well. The widest row today is
    // EllipticPi with three; a wider one needs a larger PointKernel::kMaxArgs first.
    if (row.arity.max > PointKernel::kMaxArgs) return false;
  }
  return true;
}
static_assert(arities_fit_point_kernels(), "the point evaluators keep a call's arguments in a fixed array");

// A row's eval_expr kernel over a block of points, the kernel known where the
// loop is compiled: the C library is called directly and sqrt or fabs is one
// instruction, where a call through the row's pointer would go through the
// wrapper too. The same function of each point, so the same values.
template <size_t I>
void unary_block(const double* args, double* out, size_t n) {
  // Not `if constexpr`: gcc's sanitizer builds do not fold the comparison of a
  // function's address with null at compile time. The branch is folded anyway.
  constexpr UnaryF64 kernel = kRows[I].eval_expr;
  // unary_blocks names this template for every row, even where it then selects null, so the body
  // must compile for rows without an eval_expr kernel. For those it would leave out untouched.
  if (kernel != nullptr) {
    for (size_t j = 0; j < n; ++j) out[j] = kernel(args[j]);
  }
}

// The square root is one IEEE operation, which the processor does for two
// points at once with the same results; the C library's sqrt only adds
// errno, which keeps a loop of its calls from being vectorised.
void sqrt_block(const double* args, double* out, size_t n) {
  // The index is shared by both loops. For n = 5 the pairs (0, 1) and (2, 3) go through SSE2 and
  // the scalar loop finishes point 4; without SSE2 the scalar loop starts at 0 and does them all.
  size_t j = 0;
#if defined(__SSE2__)
  // The bound j + 2 <= n keeps a pair from reading or writing past the end. The unaligned load and
  // store put no 16-byte alignment demand on the caller's arrays.
  for (; j + 2 <= n; j += 2) _mm_storeu_pd(out + j, _mm_sqrt_pd(_mm_loadu_pd(args + j)));
#endif
  for (; j < n; ++j) out[j] = c_sqrt(args[j]);
}

// Expands to one entry per row, in row order, so that the array can be indexed by head exactly
// like kRows. Rows without a scalar kernel, such as Atan2 or EllipticK, get null.
template <size_t... I>
std::array<UnaryBlockF64, sizeof...(I)> unary_blocks(std::index_sequence<I...>) {
  // The square root is recognised by its kernel's address and must be tested first: its eval_expr
  // is not null either, so the second test would give it the generic loop.
  return {(kRows[I].eval_expr == c_sqrt  ? &sqrt_block
           : kRows[I].eval_expr != nullptr ? &unary_block<I>
                                           : nullptr)...};
}
const std::array<UnaryBlockF64, std::size(kRows)>& unary_block_table() {
  // Built on the first call and kept for the life of the program, so references and pointers taken
  // from it stay valid. The language makes the initialisation of a local static safe when several
  // threads arrive at once.
  static const auto table = unary_blocks(std::make_index_sequence<std::size(kRows)>());
  return table;
}

// Presents one table row through the Primitive interface. It holds no data of its own: each
// override reads a column, and an empty column gives the same "nothing known" answer as the base
// class. Simplification is not overridden, so it keeps the base answer.
class Builtin final : public Primitive {
 public:
  // Keeps a reference and not a copy, so the row must outlive the object; the rows of kRows, which
  // have static storage, do.
  explicit Builtin(const PrimitiveRow& row) : row_(row) {}

  // The length is dropped on the way out, so the name must end in a null character and outlive the
  // caller's use of it.
  const char* name() const override { return row_.name().data(); }
  Arity arity() const override { return row_.arity; }
  CallForm display_form() const override { return row_.forms.display; }

  std::optional<ExprId> diff_forward(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                     ExprPool& pool) const override {
    // Rows without partials, among them Abs, Floor, Gamma and Min, report no derivative rule. With
    // partials, the shared helper combines them with the argument derivatives supplied by the
    // caller.
    if (row_.partials == nullptr) return std::nullopt;
    return forward_from_partials(args, derivatives, pool, row_.partials);
  }

  std::optional<std::vector<ExprId>> diff_reverse(std::span<const ExprId> args, ExprId adjoint,
                                                  ExprPool& pool) const override {
    // Reads the same partials column as diff_forward, so a function has both directions or
    // neither, and a corrected partial reaches both.
    if (row_.partials == nullptr) return std::nullopt;
    return reverse_from_partials(args, adjoint, pool, row_.partials);
  }

  // Called with no null test, unlike the other columns: every row has to fill numeric_f64, and a
  // new row that omits it would crash on its first evaluation.
  std::optional<double> numeric_f64(std::span<const double> args) const override { return row_.numeric_f64(args); }

  // Serves one-argument calls only. Atan2, Min, Max and the elliptic integrals of several
  // arguments keep their enclosures in numeric_ball_general, which this method does not consult,
  // so it answers nullopt for them.
  std::optional<ArbBall> numeric_ball(std::span<const ArbBall> args) const override {
    // The column encloses a function of one argument: E(φ, m) has none.
    if (row_.numeric_ball == nullptr || args.size() != 1) return std::nullopt;
    // The column is a pointer to a member function of ArbBall. The outer parentheses are needed
    // because a call binds tighter than the .* operator.
    return (at(args, 0).*row_.numeric_ball)();
  }

  // Null where the row names no theorem, as for Asin or Floor.
  const char* lean_theorem() const override { return row_.lean_theorem; }

 private:
  const PrimitiveRow& row_;
};

}  // namespace

std::span<const PrimitiveRow> builtin_rows() noexcept { return kRows; }

const PrimitiveRow* builtin_row(FunctionHead head) noexcept {
  // The head is tested before it becomes an index, since FunctionHead also has values with no row,
  // such as Other; those give null. The returned pointer refers to static storage and needs no
  // release.
  return is_builtin_head(head) ? &kRows[static_cast<size_t>(head)] : nullptr;
}

double PointKernel::operator()(std::span<const double> args) const {
  // The unary path reads args[0] unchecked, so the span must hold the number of arguments that
  // point_kernel was asked about. An empty kernel must not be called: both of its function
  // pointers are null.
  if (unary != nullptr) return unary(args[0]);
  // A refusal becomes NaN, which the point evaluators already read as "no value", so they need
  // just one test for both cases.
  return general(args).value_or(std::numeric_limits<double>::quiet_NaN());
}

PointKernel point_kernel(FunctionHead head, size_t n_args) noexcept {
  const PrimitiveRow* row = builtin_row(head);
  // An unknown head or a count outside the row's arity gives an empty kernel, which the caller has
  // to test for. Three arguments to Atan2 end here, for instance.
  if (row == nullptr || !row->arity.admits(n_args)) return {};
  // The count alone does not decide: EllipticK and the one-argument EllipticE have no eval_expr
  // and go on to the general kernel below.
  if (n_args == 1 && row->eval_expr != nullptr) {
    // The scalar and block kernels come from the same row, so evaluating point by point or in
    // blocks applies the same function.
    return {row->eval_expr, nullptr, unary_block_table()[static_cast<size_t>(head)]};
  }
  // Min and Max have an eval_expr_general that keeps a NaN operand as NaN; Atan2 and the elliptic
  // integrals fall back to the registry's numeric_f64. No block kernel is supplied on this path,
  // so such calls are evaluated one point at a time.
  return {nullptr, row->eval_expr_general != nullptr ? row->eval_expr_general : row->numeric_f64};
}

FunctionHead builtin_head_of_egraph_name(std::string_view name) noexcept {
  for (const PrimitiveRow& row : kRows) {
    // The null test comes first because comparing a string_view with a null pointer would read
    // through it. Most rows have no such name: only Sin, Cos, Exp, Log and Sqrt can match, with
    // exact case.
    if (row.egraph_name != nullptr && name == row.egraph_name) return row.head;
  }
  // Other stands for "no match" and is itself no built-in head, so passing it on to builtin_row
  // gives null.
  return FunctionHead::Other;
}

std::vector<std::unique_ptr<Primitive>> builtin_primitives() {
  std::vector<std::unique_ptr<Primitive>> out;
  // The objects come out in table order, which is head order, so position i holds the primitive
  // for head i. The caller owns them, while the row behind each one stays in the static table.
  for (const PrimitiveRow& row : kRows) out.push_back(std::make_unique<Builtin>(row));
  return out;
}

}  // namespace quorvane
