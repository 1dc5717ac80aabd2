// The bounds that make the rational Risch equation solvers complete: where a
// rational solution y of y′ + f·y = g can have poles, of what order, and how
// large its degree can be.
//
// Local orders: at a point α with y of pole order e > 0,
// - f without pole at α: y′ has order e + 1 there and f·y less, so g has a
//   pole of order e + 1: e is one less than g's order (gcd(B, B′) for
//   g = A/B);
// - f with a pole of order ≥ 2 at α: f·y dominates, and e is below g's order;
// - f with a simple pole of residue r at α: the leading terms of y′ and f·y
//   are (r − e)·c·(x − α)^(−e−1), so e is one less than g's order unless
//   r = e, a positive integer, where they cancel and g may show no pole at
//   all. integer_residue_denominator supplies these poles.
// At infinity, with δ = deg y (numerator degree minus denominator degree) and
// f of degree d (likewise): d ≥ 0 makes f·y dominate, δ = deg g − d; d ≤ −2
// (or f = 0) makes y′ dominate, δ = deg g + 1 unless y tends to a constant
// (δ = 0); d = −1 with f = λ/x + O(1/x²) gives (δ + λ)·c·x^(δ−1) as the
// leading term, so δ = deg g + 1, or δ = −λ where that is an integer and the
// leading terms cancel. rde_degree_bound is the largest of these.
//
// Contract: inputs are read, never changed. integer_residue_denominator takes
// f in lowest terms with fd monic; its factors of fd come from the
// factorisation over Q (core/algebra/factor_q.hpp), polled around. A bound
// past kMaxRdeDegree (core/risch/rde_caps.hpp) is refused with LimitExceeded
// before anything of that size is built.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// Π p^n over the monic irreducible factors p of fd at whose roots f = fn/fd
// has a simple pole with the positive integer residue n (the residue
// fn(α)/fd′(α) is rational at one root of p only when it is the same rational
// at every root); [1] when there is none.
QPoly integer_residue_denominator(const QPoly& fn, const QPoly& fd, Budget* budget = nullptr);

// The largest δ = deg y of a nonzero rational solution, for g ≠ 0 of degree
// g_degree and f of degree f_degree (absent for f = 0). x_times_f_limit is
// λ = lim x·f(x) at infinity, read only when f_degree is −1.
int64_t rde_degree_bound(std::optional<int64_t> f_degree, int64_t g_degree, const BigRat& x_times_f_limit);

}  // namespace quorvane
