// Hypergeometric summation: indefinite sums by Gosper's algorithm, definite
// sums by telescoping, and the check of Wilf-Zeilberger pairs.
//
// Contract:
// - gosper_indefinite(t, k) is an antidifference F = R·t with
//   F(k+1) − F(k) = t(k): its sums with a common constant coefficient
//   written as that constant times a sum over Q
//   (constant_coefficients_factored, read_in_k.hpp), the term ratio
//   (hypergeometric.hpp), Gosper's certificate R (gosper.hpp), then
//   t·N·D^(−1) through the default simplifier (value only). A term the
//   reading refuses as no hypergeometric one whose sum in k holds different
//   constants (k + sqrt(2)) is summed part by part
//   (constant_coefficient_parts, read_in_k.hpp: one part per constant, at
//   most kMaxConstantParts of them), the parts' sums added and simplified;
//   where a part is refused, or there are more parts, the term's own
//   refusal stands. Its log is the one step "gosper_indefinite"
//   (t → F). Failures: SumError::NotHypergeometric from the term analysis,
//   SumError::NotGosperSummable ("sum: term is not Gosper-summable") when no
//   rational certificate exists; the caps of the analysis and of Gosper's
//   algorithm (LimitExceeded).
// - gosper_definite_telescope(t, k, lo, hi) is F(hi + 1) − F(lo), each bound
//   substituted and simplified (values only), the difference simplified; the
//   bounds are any expressions, in any order (hi < lo − 1 gives minus the sum
//   over hi + 1..lo − 1; hi = lo − 1 gives 0). Its log is the one step
//   "gosper_definite_telescope" (t → the sum), the parts of a term with
//   different constants summed each over the range as above. Beyond the
//   failures of
//   gosper_indefinite it refuses with SumError::BoundSubstitution: a bound
//   holding ∞ (no limit is taken); a pole of the term (term_poles,
//   hypergeometric.hpp) among the integers summed, or, with one symbolic
//   bound, among those that bound may reach ("the term has a pole at k =
//   j"), checked before any antidifference is sought, so that a term
//   without one is refused for its pole, but after the ratio's cap of
//   Gosper's normal form (check_gosper_ratio_degree, gosper.hpp): finding
//   the poles may factor the term's denominators, which Ctrl-C cannot stop
//   either. Where F = R·t cannot be read at an Integer bound by substitution (t
//   undefined there as written, or R has a pole there) the terms are added
//   one by one, for at most kMaxDirectSumTerms of them, else refused. A
//   sum that is a number is written as the rational it is, or as a + b·√d
//   where it reads over one Q(√d).
// - Both refuse a term without a value wherever k is (undefined_at with ∞
//   and BigO as no value: Γ(−1)·k, k/0.0, a NaN, ∞·k) with
//   SumError::NotHypergeometric "sum: not hypergeometric: the term {} has no
//   value" (": {} is zero" added where a zero is proven): the antidifference
//   would carry it as a factor.
// - check_wz_pair(F, G, n, k) is true when F(n+1, k) − F(n, k) equals
//   G(n, k+1) − G(n, k): decided by exact rational normalisation
//   (shift_normal_form.hpp: common denominator, expansion, cancellation, with
//   Gamma calls and powers whose arguments differ by integers written over
//   one base), or when both sides simplify to the same node; false when F
//   or G (as given or simplified) holds ∞, an infinite or NaN float, or a
//   negative power or built-in call at a pole once its arguments are
//   simplified (1/0, 0/0, 1/(k − k), log 0, gamma(0)): it has no value to
//   verify. No failure.
// - Every operation interns in the pool of its arguments; the budget, when
//   given, is charged by the analysis, Gosper's search, the simplifications
//   and the substitutions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Most terms a definite sum adds one by one where its antidifference cannot
// be evaluated at a bound.
inline constexpr int64_t kMaxDirectSumTerms = 10000;
// Most parts a term whose constants differ is summed in, each part costing a
// sum of its own: past it the term's own refusal stands.
inline constexpr size_t kMaxConstantParts = 32;

DerivedResult gosper_indefinite(ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);
DerivedResult gosper_definite_telescope(ExprPool& pool, ExprId term, ExprId k, ExprId lo, ExprId hi,
                                        Budget* budget = nullptr);
bool check_wz_pair(ExprPool& pool, ExprId f, ExprId g, ExprId n, ExprId k, Budget* budget = nullptr);

}  // namespace quorvane
