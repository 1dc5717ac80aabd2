// Truncated series of expressions: the expansion of expr in powers of
// (x − a) below an exclusive order n, as coefficients or as one expression
// with its BigO remainder.
//
// Contract:
// - series_coefficients(expr, x, a, n) gives coefficients c_0 … c_(L−1), the
//   start exponent v and the base m (x itself when a is the Integer 0, else
//   x + (−1)·a) with expr = Σ c_j·m^(v+j) + O(m^n): every exponent from v up
//   to n − 1, v the exponent of the first nonzero coefficient (a pole gives
//   a negative v, and the terms from v up to n − 1 are all there); L = 0, v =
//   n when the expansion vanishes below n. Coefficients are simplified
//   expressions free of x. x may be any node (each occurrence of that node
//   is the variable; the limit code expands in an exponential); a must be
//   free of it.
// - series_expand takes x a Symbol (else SeriesError::NotExpandable) and is
//   Σ c_j·m^(v+j) over the coefficients that are not the
//   Integer 0 (the constant term c·1, the linear one c·m, the others
//   c·m^e) plus BigO(m^n), one Add node with its ids sorted, unsimplified;
//   the remainder's exponent is the order whatever the valuation, so the
//   expansion is exact to the order it names.
// - The expansion is computed, not differentiated: each node of the
//   expression is a lazy series (lazy_series.hpp), sums and products term by
//   term (Laurent terms included), powers by Miller's recurrence (integer
//   powers by squaring), and a call of a built-in function f(u) as
//   f(u(0)) + ∫ f′(u)·u′ with f′ from the function table's partial
//   derivatives (a function's exact values and series forms are columns of
//   that table too: series_rules.hpp). Coefficients are exact rationals while
//   every constant is rational, else rational functions in the other atoms
//   and values (coefficient_domain.hpp). Rational expansions built from
//   sums, products, integer powers and the elementary functions at their
//   expansion points go first, up to order kMaxFlintSeriesOrder, through
//   FLINT's truncated series arithmetic (rational_series.hpp), which gives
//   the same coefficients faster and leaves everything else to the lazy
//   graph; over any other coefficients a polynomial shape in x (sums,
//   products, powers to Integer exponents up to 2^16 of x and of constants)
//   is read by the conversion walk as polynomials truncated below the
//   order, each level released once read (memory linear in the depth of a
//   chain), and everything else goes to the lazy graph.
// - Steps: a call that jumps at the point (floor, ceil, round at a step of
//   their argument's value, sign at a zero, atan2 on its cut) has no value
//   there to expand from: it is read on each side by its argument's sign
//   there (floor(x^2) at 0 is 0; ceil(−cos(x)) at 0 is 0, not its value −1
//   at 0), and where the sides differ the expansion is taken on each side
//   and is the one both give, compared by the zero test (sign(ceil(−2·x))
//   at −1/2 is 1; min(−4, floor(2·x)) at 0 is −4, min and max of values
//   whose order is proven being the value they pick), else none.
//   One whose argument's value is a number not read as a rational (round(e)
//   at 1) is the constant it takes there where that number is proven
//   between two steps, else refused; with symbols, their generic value.
// - Failures: n = 0 is SeriesError::InvalidOrder before anything is
//   interned; a function without a derivative is SeriesError::Diff with the
//   DiffError's text when a coefficient past its first is needed (so order 1
//   gives the value of one continuous at the point: abs(x) is O(x)), and so
//   is a step whose side is not proven, at any order; a step whose two
//   sides' expansions are proven to differ is SeriesError::Diff naming the
//   jump ("series: floor(x) jumps at x = 0: its value is -1 on the left and
//   0 on the right; no series holds across the jump"), and one where that
//   is not decided says so, at any order; an expression without a Laurent
//   expansion at the point
//   (a log or branch point, a fractional power of a zero of x − a unless
//   x − a is known ≥ 0 (x of a positive domain, or an exponential, at 0),
//   an essential singularity, a pole met through a
//   function's derivative, a divisor vanishing to every order looked at, a
//   node kind with no expansion, a non-commutative product) is
//   SeriesError::NotExpandable: a pole is never returned as a coefficient.
// - Branch cuts: where the argument of a call with cuts (log, asin, acos,
//   atan; primitive/branch_cuts.hpp) or the base of a power to a non-integer
//   exponent is on a cut at the point, its principal value there is the
//   value from one side only. An argument real near the point (real
//   symbols, numbers, calls real on their arguments, roots and logs of
//   values positive at the point) runs along the cut and keeps the
//   principal value. Any other takes the value of the side its first
//   coefficient across the cut gives, where that coefficient's sign is
//   proven and its power of x − a has one (x − a > 0, or an even power and
//   x − a real); else SeriesError::NotExpandable ("series: the argument of
//   {f} may lie on a branch cut at the expansion point ...").
// - Caps: at most kMaxSeriesTerms coefficients from the valuation to the
//   order, at most kMaxSeriesGenerators generators (those the constants
//   need as written, the point's included, are counted before anything is
//   expanded; values at the point add theirs as they come), and a point of degree
//   at most kMaxPointDegree in its symbols as written (written_degree: the
//   balls of the coefficients at y^(10^9) cost time linear in the
//   exponent, out of Ctrl-C's reach), each refused at once with
//   SeriesError::TooLarge ("E-SERIES-004"); coefficients of at most
//   kMaxPowerBits bits (past them LimitExceeded). The budget, when given, is
//   charged per coefficient (its index plus one) and by the readings and
//   simplifications, so Ctrl-C stops a long expansion; an operation on
//   coefficients past 2^20 bits (at a point of millions of bits) checks its
//   room first (MemoryError) and hears Ctrl-C during it (lazy_series.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr int64_t kMaxSeriesTerms = 10000;
inline constexpr size_t kMaxSeriesGenerators = 64;
inline constexpr uint64_t kMaxPointDegree = uint64_t(1) << 20;


struct SeriesCoefficients {
  std::vector<ExprId> coefficients;
  int32_t start = 0;
  ExprId base = 0;
};

SeriesCoefficients series_coefficients(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order,
                                       Budget* budget = nullptr);
ExprId series_expand(ExprPool& pool, ExprId expr, ExprId x, ExprId a, uint32_t order, Budget* budget = nullptr);

}  // namespace quorvane
