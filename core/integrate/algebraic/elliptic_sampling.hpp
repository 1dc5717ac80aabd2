// The check every elliptic answer passes: the one antiderivative check
// (core/integrate/antiderivative_check.hpp) at its own points for P.
//
// Contract: verify_elliptic_answer differentiates F (diff) and simplifies,
// then compares with the integrand f = B·sqrt(P) at the check's abscissae
// (each gap within 1e-7 of the scale, passed over where P ≤ 1e-6) and at
// the points it spreads over P's real intervals (within 1e-6: these sit
// near branch points and far out, where double evaluation of the
// derivative loses a few more digits; passed over only where P ≤ 0, so an
// interval where P stays below 1e-6 is checked too), then at the scaled
// abscissae given (within 1e-6 of f's own size there beyond the spread, of
// the scale or f's own size nearer), and at the sized abscissae given
// (within 1e-6 of the size given with each); at least three points
// compared. Where the integrand is
// finite the derivative must have a real value (NaN or absent rejects,
// unless both neighbours at 1e-5·(1 + |a|) hold: an amplitude whose sine
// passes ±1 lies on a branch cut of EllipticF, and the continuation of the
// answer is not an antiderivative: for 1/sqrt(x^3 - x) on (-1, 0) its
// derivative is the integrand's negative; an infinite value, a pole, is
// passed over), so an answer is accepted only when it holds on every
// interval where the integrand is real; then the continuity test (no jump
// of an amplitude's arctangent inside such an interval). A failed
// differentiation or simplification rejects; an interrupt or exhausted
// Budget propagates.
//
// scaled_abscissae: where the terms of N/D·sqrt(P) trade sizes, read from
// the sizes of the coefficients (the tropical roots ρ of N, D and P, the
// breaks of the upper hull of (i, log|c_i|)): ρ/8, ρ and 8ρ for each ρ outside
// the check's own reach, and 64 times the largest beyond it, of both signs
// where P > 0, each moved off a zero of N (where |N| is below 1e-3 of its
// terms' sizes, by factors 1.37); at most kMaxScaledAbscissae, none so far
// out that the polynomials leave the double range. A fit made on [−4, 6]
// that leaves out a term whose coefficient is tiny (10^-11·x·sqrt(P) beside
// 448445·sqrt(P)/x) is right there and wrong where that term takes over.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr size_t kMaxScaledAbscissae = 36;

// P is the radicand's expression, a polynomial over Q in x.
bool verify_elliptic_answer(ExprPool& pool, ExprId F, ExprId f, ExprId P, ExprId x, Budget* budget = nullptr,
                            const std::vector<double>& scaled = {},
                            const std::vector<std::pair<double, double>>& sized = {});

std::vector<double> scaled_abscissae(const QPoly& p, const QPoly& N, const QPoly& D);

}  // namespace quorvane
