// Expansion of a polynomial expression through FLINT's multivariate
// arithmetic: simplify_expanded's fast path.
//
// An expression qualifies when it is built from commutative symbols, Integer
// and Rational numbers, sums, products and powers with positive integer
// exponents; everything else (functions, floats, negative or zero
// exponents of a non-number, non-commutative symbols) is left to the rule
// path, and so is an expansion that passes kMaxExpandedTerms terms or 32-bit
// exponents, or one in more than kMaxPackedVariables symbols (whose dense
// exponent vectors would cost memory quadratic in a plain sum of them). An
// expansion whose coefficients would pass the conversion's size cap
// (size_caps.hpp, kMaxPowerBits) is reported as such: the rule path would
// spend minutes on what conversion refuses in a second (the expansion of
// (...((x + x)^2 + x)^2 ...)^2 fifteen deep). The result is the rule path's fixpoint built
// directly: a sum of monomials c*b1^e1*...*bk^ek, the coefficient a number
// node left out when it is 1, products and sums in the pool's canonical order.
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

struct PolynomialExpansion {
  enum class Outcome : uint8_t {
    Expanded,      // `value` is the expanded form
    LeftToRules,   // not a polynomial of this kind, or past the term or exponent caps
    PastSizeCap    // a polynomial whose expansion passes the size cap
  };
  Outcome outcome;
  ExprId value = 0;
};

// The expanded form of `expr`, or why there is none. A Budget, when given,
// is charged by the conversion walk and may stop it.
PolynomialExpansion expand_polynomial(ExprId expr, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
