// The series columns of the built-in rows: what truncated series (and the
// closed forms of products) need to know of a function beyond its partial
// derivatives.
//
// Contract:
// - An ExactValue gives a one-argument function's value at a rational
//   argument where that value is rational (exp(0) = 1, log(1) = 0,
//   sqrt(9/4) = 3/2, Γ(5) = 24), absent everywhere else: a series at such a
//   point keeps rational coefficients, and any other value stays the call
//   itself, a constant of the expansion. Nothing is approximated. Γ is
//   evaluated at positive integers up to kMaxExactGammaArgument, beyond which
//   it is absent (the factorial's size grows with the argument).
// - A SeriesForm gives the expression a series expands in place of a call
//   (sqrt(u) as u^(1/2), which the power rule expands at a zero of u, where
//   the call's own derivative is singular); it interns in the pool and reads
//   the arguments by position (a missing one is the ContractViolation "index
//   out of bounds: ...").
// - An ExponentialForm gives a call written with exp and log alone where
//   its growth is that of exponentials (sinh(u) as (exp(u) − exp(−u))/2,
//   sqrt(u) as exp(log(u)/2)), so that limits at infinity compare it with
//   other exponentials; it interns in the pool and reads the arguments by
//   position, as a SeriesForm does.
#pragma once

#include <optional>
#include <span>

#include "core/base/budget.hpp"
#include "core/base/bignum.hpp"
#include <utility>

#include "core/kernel/pool.hpp"

namespace quorvane {

using ExactValue = std::optional<BigRat> (*)(const BigRat& arg);
using SeriesForm = ExprId (*)(std::span<const ExprId> args, ExprPool& pool);
using ExponentialForm = ExprId (*)(std::span<const ExprId> args, ExprPool& pool);
using ReadingForm = ExprId (*)(std::span<const ExprId> args, ExprPool& pool);
// The cosine and sine of a call, in that order.
using AngleForm = std::pair<ExprId, ExprId> (*)(std::span<const ExprId> args, ExprPool& pool);

// The largest degree Σ|n_k| of the sine and cosine of Σ n_k·u_k that their
// reading_forms expand (a polynomial of that degree in the sin u_k, cos u_k),
// and the most terms of a sum they expand.
inline constexpr int64_t kMaxAngleMultiple = 16;
inline constexpr size_t kMaxAngleTerms = 6;

inline constexpr int64_t kMaxExactGammaArgument = 1024;

namespace exact_values {
std::optional<BigRat> one_at_zero(const BigRat& a);   // exp, cos, cosh, erfc
std::optional<BigRat> zero_at_zero(const BigRat& a);  // sin, tan, sinh, tanh, asin, atan, erf
std::optional<BigRat> zero_at_one(const BigRat& a);   // log, acos
std::optional<BigRat> sqrt(const BigRat& a);
std::optional<BigRat> abs(const BigRat& a);
std::optional<BigRat> sign(const BigRat& a);
std::optional<BigRat> floor(const BigRat& a);
std::optional<BigRat> ceil(const BigRat& a);
std::optional<BigRat> round(const BigRat& a);  // half away from zero
std::optional<BigRat> gamma(const BigRat& a);
}  // namespace exact_values

// The value of a call at a rational argument as a rational multiple r of π,
// where it is one and not 0 (asin(1) = π/2, acos(−1/2) = 2π/3): r, or none.
namespace pi_multiples {
std::optional<BigRat> asin(const BigRat& a);
std::optional<BigRat> acos(const BigRat& a);
}  // namespace pi_multiples

// Whether fold_exact_values also writes a value that is a rational multiple
// of π (the row's pi_multiple: acos(0) as (1/2)·π, π written 4·atan(1)), for
// a reader that knows π only as that (the zero test: acos(0) − 2·atan(1) is
// 0); the readings of series keep such calls as generators of their own.
enum class PiMultiples : uint8_t { Keep, Fold };

// The value of a one-argument call of `head` at the rational `a` where its
// row knows it: the exact rational value, else with PiMultiples::Fold the
// multiple of π; absent elsewhere.
std::optional<ExprId> exact_call_value(ExprPool& pool, FunctionHead head, const BigRat& a, PiMultiples pi);

// e with every call of a built-in function at a rational argument whose
// exact value its row knows replaced by that value (sinh(0) is 0, cos(0) is
// 1, log(1) is 0), bottom-up, so that a value found folds its callers too;
// nothing else is rewritten or simplified. One walk over the DAG.
ExprId fold_exact_values(ExprPool& pool, ExprId e, Budget* budget = nullptr, PiMultiples pi = PiMultiples::Keep);

namespace series_forms {
// u^(1/2).
ExprId sqrt(std::span<const ExprId> args, ExprPool& pool);
}  // namespace series_forms

namespace exponential_forms {
// (exp(u) − exp(−u))/2, (exp(u) + exp(−u))/2, 1 − 2/(exp(2u) + 1), exp(log(u)/2).
ExprId sinh(std::span<const ExprId> args, ExprPool& pool);
ExprId cosh(std::span<const ExprId> args, ExprPool& pool);
ExprId tanh(std::span<const ExprId> args, ExprPool& pool);
ExprId sqrt(std::span<const ExprId> args, ExprPool& pool);
}  // namespace exponential_forms

namespace reading_forms {
// sin and cos of u = Σ n_k·u_k by the addition formulas, with the cosine and
// sine of a u_k whose row gives them algebraically (angle_form: sin(4·atan(1))
// is 0) in place of cos(u_k) and sin(u_k) (the call itself when u is no such
// sum, or past kMaxAngleTerms or a degree Σ|n_k| of kMaxAngleMultiple), and
// tan(u) as sin(u)/cos(u) of those.
ExprId sin(std::span<const ExprId> args, ExprPool& pool);
ExprId cos(std::span<const ExprId> args, ExprPool& pool);
ExprId tan(std::span<const ExprId> args, ExprPool& pool);
}  // namespace reading_forms

// The cosine and sine of an inverse trigonometric call, algebraic in its
// argument t on the principal branches: cos(atan t) = (1 + t²)^(−1/2),
// sin(atan t) = t·(1 + t²)^(−1/2); cos(asin t) = (1 − t²)^(1/2), sin(asin t)
// = t; cos(acos t) = t, sin(acos t) = (1 − t²)^(1/2).
namespace angle_forms {
std::pair<ExprId, ExprId> atan(std::span<const ExprId> args, ExprPool& pool);
std::pair<ExprId, ExprId> asin(std::span<const ExprId> args, ExprPool& pool);
std::pair<ExprId, ExprId> acos(std::span<const ExprId> args, ExprPool& pool);
}  // namespace angle_forms

}  // namespace quorvane
