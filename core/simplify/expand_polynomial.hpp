// Expansion of a polynomial expression through FLINT's multivariate
// arithmetic: simplify_expanded's fast path.
//
// An expression qualifies when it is built from commutative symbols, Integer
// and Rational numbers, sums, products and powers with positive integer
// exponents; everything else (functions, floats, negative or zero
// exponents of a non-number, non-commutative symbols) is left to the rule
// path, and so is an expansion that passes the polynomial caps or
// kMaxExpandedTerms terms, or one in more than kMaxPackedVariables symbols
// (whose dense exponent vectors would cost memory quadratic in a plain sum
// of them). The result is the rule path's fixpoint built
// directly: a sum of monomials c*b1^e1*...*bk^ek, the coefficient a number
// node left out when it is 1, products and sums in the pool's canonical order.
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The expanded form of `expr`, or absent when `expr` does not qualify. A
// Budget, when given, is charged by the conversion walk and may stop it.
std::optional<ExprId> expand_polynomial(ExprId expr, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
