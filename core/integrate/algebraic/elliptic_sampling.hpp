// The double-precision checks every elliptic answer must pass, and the
// evaluator they and the numeric fit share.
//
// Contract: the answer F is differentiated (diff) and simplified, then
// compared with the integrand at fixed abscissae: −3.5, −2.7, −1.6, −0.9,
// −0.4, 0.15, 0.3, 0.55, 0.7, 0.9, 1.1, 1.4, 1.9, 2.6, 3.4, 4.7 (the higher
// kind adds 5.3). An abscissa is skipped where P ≤ 1e-6, where the
// denominator D is below 1e-12 in size, or where either side has no finite
// value; every difference must be within 1e-7 of the scale, the largest
// |expected| over all compared abscissae, these and the spread ones below (gaps_within_scale); at least three
// fixed abscissae must be compared. Then every real interval
// where P > 0 is sampled (spread_abscissae: seven points inside each bounded
// one, ten out to 400 past the outer real roots, both ways from 0 when P has
// none, eleven within 3·b of re for each pair of roots re ± b·i; an
// interval where P stays below 1e-6 included); where the integrand
// is finite the derivative must have a real value there (NaN or absent
// rejects, unless both neighbours at 1e-5·(1 + |a|) hold: the answer has no
// checked value on that interval; an infinite value, a pole, is passed
// over) that agrees
// within 1e-6 of the scale, so an answer is accepted only when it holds
// on every interval where the integrand is real. A failed differentiation or
// simplification rejects; an interrupt or exhausted Budget propagates.
// - eval_at_f64: `numeric_eval_at` with the calls sin, cos, tan, exp, log,
//   asin, acos, atan, sqrt, cbrt (NaN outside a real domain is a value);
//   absent for everything else (Float nodes, other symbols, other calls,
//   among them the elliptic integrals). The derivative the checks compare
//   is `simplified_derivative`.
// - horner_f64: a dense double list at t, the empty list as 0.
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/integrate/risch/sampling.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// One comparison of a derivative F′ with its integrand f at a check point:
// gap bounds |F′ − f| there, size is |f|, tol the allowed share of the scale.
struct SampleGap {
  double gap;
  double size;
  double tol;
};
// Every gap within its tol times the scale, the largest size of all: the
// comparison does not change when the integrand is scaled, so a term the
// answer misses is not hidden by a small integrand (under an absolute floor)
// nor by a large one. With every size zero every gap must be zero; a gap or
// size that is not finite fails.
bool gaps_within_scale(const std::vector<SampleGap>& samples);

double horner_f64(const std::vector<double>& p, double t);
// Abscissae spread over every real interval where P (doubles) is positive.
std::vector<double> spread_abscissae(const std::vector<double>& p);
std::optional<double> eval_at_f64(const ExprPool& pool, ExprId e, ExprId x, double t);
bool verify_elliptic_first_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, double c, ExprId x,
                                Budget* budget = nullptr);
bool verify_elliptic_higher_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, const std::vector<double>& N,
                                 const std::vector<double>& D, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
