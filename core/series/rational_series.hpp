// Truncated series with rational coefficients by FLINT's series arithmetic
// (fmpq_poly: mullow, inv_series, pow_trunc and the series of the functions
// whose row of the function table names one, rational_series: exp, log,
// sin, cos, tan, sinh, cosh, tanh, atan and asin): the fast path of
// series_coefficients.
//
// Contract:
// - rational_series(pool, expr, x, a, order, budget) is expr as
//   h^start·p(h) + O(h^order) in h = x − a, p's constant term nonzero (or p
//   zero and start = order when expr vanishes below the order), or nothing
//   when this path cannot vouch for every coefficient below the order. It
//   answers only for expressions built from the variable and rational
//   constants by sums, commuting products, integer powers (|e| ≤ 2^16) and
//   the functions above at an argument whose constant term is 0 (1 for log),
//   where every divisor's leading term shows within the precision it
//   carries. Everything else (an irrational constant, another function or
//   exponent, a pole met inside a function, a divisor zero to the precision
//   at hand) is left to the general expansion, which gives the same
//   coefficients or refuses: this path never refuses and never answers
//   differently.
// - Precision is tracked per node (a product with a pole loses some, a
//   divisor zero to the precision carried shows nothing); when the result is
//   short of the order the expansion is redone with more precision, at most
//   kLeadingTermSearch past the order. An order past kMaxFlintSeriesOrder is
//   left to the general path: a FLINT call cannot be stopped inside, and
//   past it one may run for seconds.
// - A node's value is dropped once every parent has read it, so a chain
//   whose levels widen their coefficients holds about one level at a time.
// - The budget, when given, is charged per node and per coefficient
//   computed, and polled before every long FLINT call, so Ctrl-C stops an
//   expansion within one call.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// How far past the order a divisor's leading coefficient is looked for.
inline constexpr int64_t kLeadingTermSearch = 64;
// The highest order this path takes (a whole expansion there costs a few
// tenths of a second).
inline constexpr uint32_t kMaxFlintSeriesOrder = 1000;

struct RationalSeries {
  int64_t start = 0;
  FlintRatPoly body;
};

std::optional<RationalSeries> rational_series(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order,
                                              Budget* budget);

}  // namespace quorvane
