// The normal form in which the zero test (and the eigen code, for the two
// sides of M·P = P·D) compares expressions: powers of square roots folded
// (sqrt(x)² = x, which the default rules leave standing, sqrt(−1)² = −1
// among them), then expansion and simplification to a fixpoint.
//
// Contract: both read and intern in the pool; neither fails. The iteration
// count is capped, so the form is one the simplifier reaches, not a
// canonical one: equal ids prove equality, different ids do not prove the
// contrary.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Iterations of expansion and simplification before the form is taken as it is.
inline constexpr int kEqualityNormalFormIterations = 12;

// Rebuilds sums, products and powers bottom-up with every sqrt(x)^n, n ≥ 2
// an Integer, replaced by x^(n/2) (times sqrt(x) for odd n); other nodes
// (calls included) stay as they are.
ExprId fold_square_root_powers(ExprId id, ExprPool& pool);

// The expression with the forms whose relations the quotient reading of the
// zero test does not know rewritten, bottom-up, into forms whose relations it
// knows; each rewrite holds wherever both sides are defined (principal
// branches):
// - d^(a/b) and sqrt(d) for a rational d ≠ 0 whose numerator and denominator
//   fit kMaxSplitRadicandBits bits, |a| and b within kMaxRingExponent: the
//   product of its primes' powers p^n·(p^(1/b'))^m, times ((−1)^(1/2))^a for
//   d < 0 (b = 2 only: other roots of a negative d are not real)
//   (sqrt(2)·sqrt(3) and sqrt(6) become one product, sqrt(12) is 2·2^(1/2),
//   4^(1/3) is (2^(1/3))^2, sqrt(−2)·sqrt(−3) is −sqrt(6)); the square roots
//   of distinct primes and of −1 are independent;
// - sqrt(u) = u^(1/2) and u^(a/b) = (u^(1/b))^a for any other base u (so
//   x^(3/2) meets x·sqrt(x)), (u^(1/m))^r = u^(r/m) for a Rational r
//   (sqrt(sqrt(u)) is u^(1/4));
// - sqrt(a + b·√c) for rationals a > 0, b ≠ 0, c > 0 with a² − b²c = r² a
//   rational square: sqrt((a + r)/2) ± sqrt((a − r)/2), the sign of b;
// - d^k for such a d and an Integer |k| ≤ kMaxRingExponent: its value; for
//   any other base (a·b)^k = a^k·b^k, (u^m)^k = u^(m·k) and
//   (u^(1/m))^(j·m) = u^j;
// - log(d) for such a rational d > 0: Σ e·log(p) over its primes (log 4 =
//   2·log 2);
// - exp(a + b + …) = exp(a)·exp(b)·… (exp(r·(a + b)) too, for a Rational r),
//   exp(log u) = u, exp(r·log u) = u^r for a Rational r (exp(2·log 12) is
//   144 though log 12 reads as 2·log 2 + log 3), exp(n·v) = exp(v)^n for an
//   Integer |n| ≤ kMaxRingExponent,
//   exp(p/q) = exp(1/q)^p for a number with |p|, q ≤ kMaxRingExponent;
//   several numbers among a product's factors or a sum's terms as one, and
//   several exponentials of numbers among a product's factors (exp(c) or
//   exp(c)^r, r Rational) as one exponential of the exact sum of their
//   exponents, whatever its size (exp(64)·exp(1) is exp(65)); 0^r as 0 for a
//   Rational r > 0;
// - for u proven real by its symbols' domains (core/kernel/sign.hpp):
//   log(exp u) = u and log(exp(u)^n) = n·u for an Integer n (the argument
//   is read first: log(exp(−3)) meets exp(1)^(−3)), exp(u)^r = exp(r·u) for
//   a Rational r (sqrt(exp u) too), abs(u)^(2k) = u^(2k);
// - u^r for a non-Integer Rational r with the factors p of u proven
//   positive taken out, p^r·(the rest)^r, (p^k)^r = p^(k·r), and g^(2k) for g
//   proven negative read as (−g)^(2k); a sum in plain symbols of at most 32
//   terms and total degree 32 is factored over Z first (sqrt(a^2 + 2a + 1)
//   is a + 1 for a positive a);
// - a call its function row writes in sin, cos and exp (reading_form: tan
//   as sin/cos, sinh, cosh, tanh through exp(±u), sin and cos of sums and
//   integer multiples by the addition formulas), that form read in turn.
// Other nodes are rebuilt with their children's results.
inline constexpr size_t kMaxSplitRadicandBits = 64;
ExprId reading_normal_form(ExprId id, ExprPool& pool, Budget* budget = nullptr);

// Rounds of x ← simplify(simplify_expanded(fold_square_root_powers(x)))
// until a round leaves x unchanged or the iterations run out.
ExprId equality_normal_form(ExprId id, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
