// The 27 built-in primitives, written once as one table-driven class: each
// row gives a name, a display form, the double kernel, the ball enclosure and
// the Lean lemma. Derivative rules are row fields too and stay empty until
// the differentiation layer supplies them.
#include <cmath>

#include "core/kernel/contract.hpp"
#include "core/render/display.hpp"
#include "core/primitive/numeric_kernels.hpp"
#include "core/primitive/primitive.hpp"

namespace quorvane {

// These defaults answer "not supplied" with nullopt, or null for the Lean name, so a subclass
// overrides just the operations it has. Builtin does not override simplify, so this result stands
// for every row in the table.
std::optional<ExprId> Primitive::simplify(std::span<const ExprId>, ExprPool&) const { return std::nullopt; }
std::optional<ExprId> Primitive::diff_forward(std::span<const ExprId>, ExprId, ExprPool&) const {
  return std::nullopt;
}
std::optional<std::vector<ExprId>> Primitive::diff_reverse(std::span<const ExprId>, ExprId, ExprPool&) const {
  return std::nullopt;
}
std::optional<ArbBall> Primitive::numeric_ball(std::span<const ArbBall>) const { return std::nullopt; }
const char* Primitive::lean_theorem() const { return nullptr; }

// Works on |x| and restores the sign at the end, since erf is odd. At x = 0, t is 1 and p sums to
// 0.999999999, so the result is about 1e-9 and not exactly 0; callers should not test it for
// equality. Infinite x gives t = 0 and exactly 1 or -1, and NaN stays NaN.
double erf_approximation(double x) {
  double t = 1 / (std::fabs(x) * 0.3275911 + 1);
  double p = ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t;
  double y = 1 - std::exp(x * (-x)) * p;
  return x >= 0 ? y : -y;
}

namespace {

template <class T>
const T& at(std::span<const T> args, size_t i) {
  // Span indexing does no bounds check of its own, so a call with too few arguments has to be
  // stopped here, before the read. Reading argument 0 of an empty call reports len 0 and index 0.
  if (i >= args.size()) {
    contract_fail("index out of bounds: the len is " + std::to_string(args.size()) + " but the index is " +
                  std::to_string(i));
  }
  return args[i];
}

using F64 = std::optional<double> (*)(std::span<const double>);
using Enclosure = std::optional<ArbBall> (ArbBall::*)() const;
using ForwardRule = std::optional<ExprId> (*)(std::span<const ExprId>, ExprId, ExprPool&);
using ReverseRule = std::optional<std::vector<ExprId>> (*)(std::span<const ExprId>, ExprId, ExprPool&);

enum class Form : uint8_t { Call, Bars, Gamma };

// kRows fills the fields by position, so their order here must match the rows. The two rules come
// last with null defaults, which lets a row leave them out.
struct Row {
  const char* name;
  Form form;
  int arity;  // arguments display shows; 0: one for exactly one argument, else two (EllipticE)
  F64 f64;
  Enclosure ball;
  const char* lean;
  ForwardRule forward = nullptr;
  ReverseRule reverse = nullptr;
};

// A unary kernel from a C function of one double.
template <double (*F)(double)>
std::optional<double> unary(std::span<const double> a) {
  // Reads the first argument and ignores further ones; an empty call is a contract violation, not
  // nullopt. A domain error such as log(-1) comes back as a present value holding NaN.
  return F(at(a, 0));
}

// The std functions are overloaded, so these wrappers give each one a single double signature that
// can serve as a template argument of unary.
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
double c_erfc(double x) { return 1 - erf_approximation(x); }
double c_abs(double x) { return std::fabs(x); }
// NaN fails both comparisons and so gives 0, as do both signed zeros.
double c_sign(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
double c_floor(double x) { return std::floor(x); }
double c_ceil(double x) { return std::ceil(x); }
// Halves round away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
double c_round(double x) { return std::round(x); }

// min and max: a NaN operand gives way to the other.
double pick(double a, double b, bool smaller) {
  // The NaN tests come first because a comparison with NaN is false and would return a in either
  // case. pick(NaN, 3, true) is 3; two NaNs give NaN. On a tie a is returned, so the argument
  // order decides between 0.0 and -0.0.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return smaller ? (b < a ? b : a) : (b > a ? b : a);
}

// Unlike the unary kernels, the kernels from here to f_max check the exact argument count and
// answer a wrong one with nullopt, before any element is read.
std::optional<double> f_elliptic_k(std::span<const double> a) {
  if (a.size() != 1) return std::nullopt;
  return elliptic_k(a[0]);
}
std::optional<double> f_elliptic_e(std::span<const double> a) {
  // The argument count picks the function: one argument means the complete integral, two the
  // incomplete one.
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
  return elliptic_pi(a[0], a[1], a[2]);
}
std::optional<double> f_atan2(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  // The first argument is the ordinate y and the second the abscissa x, so (1, 0) gives pi/2.
  return std::atan2(a[0], a[1]);
}
std::optional<double> f_min(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  return pick(a[0], a[1], true);
}
std::optional<double> f_max(std::span<const double> a) {
  if (a.size() != 2) return std::nullopt;
  return pick(a[0], a[1], false);
}

// Row order is the order in which builtin_primitives returns its objects. A null in the ball or
// Lean column means the function has none, and the matching method then reports that absence.
const Row kRows[] = {
    {"sin", Form::Call, 1, unary<c_sin>, &ArbBall::sin, "Real.sin_deriv"},
    {"cos", Form::Call, 1, unary<c_cos>, &ArbBall::cos, "Real.cos_deriv"},
    {"exp", Form::Call, 1, unary<c_exp>, &ArbBall::exp, "Real.exp_deriv"},
    {"log", Form::Call, 1, unary<c_log>, &ArbBall::log, "Real.log_deriv"},
    {"sqrt", Form::Call, 1, unary<c_sqrt>, &ArbBall::sqrt, "Real.sqrt_deriv"},
    {"tan", Form::Call, 1, unary<c_tan>, &ArbBall::tan, "Real.tan_deriv"},
    {"sinh", Form::Call, 1, unary<c_sinh>, &ArbBall::sinh, "Real.sinh_deriv"},
    {"cosh", Form::Call, 1, unary<c_cosh>, &ArbBall::cosh, "Real.cosh_deriv"},
    {"tanh", Form::Call, 1, unary<c_tanh>, &ArbBall::tanh, "Real.tanh_deriv"},
    {"asin", Form::Call, 1, unary<c_asin>, &ArbBall::asin, nullptr},
    {"acos", Form::Call, 1, unary<c_acos>, &ArbBall::acos, nullptr},
    {"atan", Form::Call, 1, unary<c_atan>, &ArbBall::atan, "Real.arctan_deriv"},
    {"erf", Form::Call, 1, unary<erf_approximation>, &ArbBall::erf, nullptr},
    {"erfc", Form::Call, 1, unary<c_erfc>, &ArbBall::erfc, nullptr},
    {"EllipticK", Form::Call, 1, f_elliptic_k, nullptr, nullptr},
    {"EllipticE", Form::Call, 0, f_elliptic_e, nullptr, nullptr},
    {"EllipticF", Form::Call, 2, f_elliptic_f, nullptr, nullptr},
    {"EllipticPi", Form::Call, 3, f_elliptic_pi, nullptr, nullptr},
    {"abs", Form::Bars, 1, unary<c_abs>, &ArbBall::abs, nullptr},
    {"sign", Form::Call, 1, unary<c_sign>, nullptr, nullptr},
    {"floor", Form::Call, 1, unary<c_floor>, &ArbBall::floor, nullptr},
    {"ceil", Form::Call, 1, unary<c_ceil>, &ArbBall::ceil, nullptr},
    {"round", Form::Call, 1, unary<c_round>, nullptr, nullptr},
    {"atan2", Form::Call, 2, f_atan2, nullptr, "Real.arctan2"},
    {"gamma", Form::Gamma, 1, unary<gamma_lanczos>, nullptr, "Real.Gamma"},
    {"min", Form::Call, 2, f_min, nullptr, nullptr},
    {"max", Form::Call, 2, f_max, nullptr, nullptr},
};

class Builtin final : public Primitive {
 public:
  explicit Builtin(const Row& row) : row_(row) {}

  const char* name() const override { return row_.name; }

  std::string display(std::span<const ExprId> args, const ExprPool& pool) const override {
    // For EllipticE, whose arity is 0, one argument shows one and any other count shows two, so an
    // empty call fails in at. Elsewhere the row fixes the count: sin given two arguments prints
    // just the first.
    const size_t shown = row_.arity > 0 ? static_cast<size_t>(row_.arity) : (args.size() == 1 ? 1 : 2);
    std::vector<std::string> texts;
    for (size_t i = 0; i < shown; ++i) texts.push_back(to_plain(pool, at(args, i)));
    switch (row_.form) {
      case Form::Bars:
        // Bars and Gamma read texts[0] alone, so a row with either form needs an arity of 1 for
        // all its arguments to be printed.
        return "|" + texts[0] + "|";
      case Form::Gamma:
        return "\xCE\x93(" + texts[0] + ")";
      case Form::Call:
        break;
    }
    std::string out = std::string(row_.name) + "(";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) out += ", ";
      out += texts[i];
    }
    return out + ")";
  }

  std::optional<ExprId> diff_forward(std::span<const ExprId> args, ExprId var, ExprPool& pool) const override {
    // A null rule means no derivative is known, which the caller sees as nullopt; no row in kRows
    // sets one. diff_reverse follows the same pattern.
    if (row_.forward == nullptr) return std::nullopt;
    return row_.forward(args, var, pool);
  }

  std::optional<std::vector<ExprId>> diff_reverse(std::span<const ExprId> args, ExprId adjoint,
                                                  ExprPool& pool) const override {
    if (row_.reverse == nullptr) return std::nullopt;
    return row_.reverse(args, adjoint, pool);
  }

  std::optional<double> numeric_f64(std::span<const double> args) const override { return row_.f64(args); }

  std::optional<ArbBall> numeric_ball(std::span<const ArbBall> args) const override {
    // This test precedes the argument read, so a row without an enclosure returns nullopt even for
    // an empty call, while a row with one treats that call as a contract violation.
    if (row_.ball == nullptr) return std::nullopt;
    // The outer parentheses are needed because a call binds tighter than the .* operator.
    return (at(args, 0).*row_.ball)();
  }

  const char* lean_theorem() const override { return row_.lean; }

 private:
  // A reference, not a copy: the row must outlive the object. Rows of kRows do, having static
  // storage.
  const Row& row_;
};

}  // namespace

// Each call builds a new set of objects owned by the caller, all referring to the same shared
// rows.
std::vector<std::unique_ptr<Primitive>> builtin_primitives() {
  std::vector<std::unique_ptr<Primitive>> out;
  for (const Row& row : kRows) out.push_back(std::make_unique<Builtin>(row));
  return out;
}

}  // namespace quorvane
