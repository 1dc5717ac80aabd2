// The numeric fit of an elliptic ansatz: coefficients c_i with
// Σ c_i·b_i′ ≈ N/D·sqrt(P) at sample abscissae, rounded to exact numbers.
//
// Contract: every basis term (and the known one, when given) is
// differentiated and simplified; a sample is
// kept where P > 1e-6, |D| ≥ 1e-12, the target is finite and every
// derivative has a finite value (numeric_eval_at,
// core/integrate/antiderivative_check.hpp); more kept samples than terms
// are needed. The least-squares problem is solved by Householder
// reflections on the sample rows (a diagonal entry r_kk with r_kk² below
// 1e-12 fails); the largest relative residual |Σ v_i·c_i − L|/(|L| + 1) must
// be at most 1e-7. Every failure is the absent answer; an interrupt or an
// exhausted Budget propagates.
// - fit_elliptic_coefficients gives each term's exact coefficient (0 for a
//   dropped term); fit_elliptic_answer the simplified sum of the terms.
// - round_fit_coefficient: a coefficient within 1e-10·(|o| + 1) of
//   round(o·u)/u for the first u ≤ 60 within 1e-9·(|o| + 1) becomes that
//   fraction exactly (0.333333333333 becomes 1/3, not the double nearest
//   it); one below 1e-9 in size rounds to 0 under the same test; any other
//   keeps its exact binary value. Terms whose coefficient is below 1e-12 in
//   size are dropped.
#pragma once

#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The exact coefficient of a fitted value o: a fraction with denominator at
// most 60 or o's own binary value.
BigRat round_fit_coefficient(double o);

// A term whose coefficient is known before the fit: the fit matches
// N/D·sqrt(P) − coefficient·term′.
struct KnownFitTerm {
  ExprId term;
  double coefficient;
};

// The exact coefficient of every basis term, 0 where the term is dropped;
// absent where the fit fails.
std::optional<std::vector<BigRat>> fit_elliptic_coefficients(ExprPool& pool, const std::vector<ExprId>& basis,
                                                             const std::vector<double>& samples,
                                                             const std::vector<double>& p,
                                                             const std::vector<double>& N,
                                                             const std::vector<double>& D, ExprId x,
                                                             Budget* budget = nullptr,
                                                             std::optional<KnownFitTerm> known = std::nullopt);

// Σ c_i·b_i simplified; absent when every coefficient is 0 or the simplifier
// fails.
std::optional<ExprId> fitted_answer(ExprPool& pool, const std::vector<ExprId>& basis,
                                    const std::vector<BigRat>& coefficients, Budget* budget = nullptr);

std::optional<ExprId> fit_elliptic_answer(ExprPool& pool, const std::vector<ExprId>& basis,
                                          const std::vector<double>& samples, const std::vector<double>& p,
                                          const std::vector<double>& N, const std::vector<double>& D, ExprId x,
                                          Budget* budget = nullptr);

}  // namespace quorvane
