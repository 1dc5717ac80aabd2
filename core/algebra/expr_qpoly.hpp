// Conversions between pool expressions and dense Q[x] polynomials and
// rational-function pairs.
//
// Contract: the conversions into polynomials only read the pool and report
// failure as an absent result (or false); they never return a partial one. A
// polynomial is recognised in expanded form only: sums of terms, each a
// product of rational constants (Integer and Rational nodes of any size, and
// what eval_rational_constant reads) and at most one
// factor that is var, a power of var to an Integer exponent in 0 .. 2^32 − 1,
// or a nested sum of that form; other nodes free of var count when they have
// a rational value. expr_to_ratfn also takes products of several dependent
// factors and Integer powers of either sign, and returns the pair
// (numerator, denominator) unnormalised; it is the field reading
// (field_reading.hpp) over such pairs, so an expression of no such form is
// refused before any product is formed. Both are the conversion walk
// (poly_walk.hpp): each distinct node is read once, without recursion, so
// shared sub-expressions cost nothing extra, and a Budget, when given, is
// charged per node. A degree beyond kMaxFieldPolyDegree or a result beyond
// the size caps is refused with LimitExceeded. The conversions back intern
// nodes in the pool; qpoly_to_expr is the one way back from Q[x] (the way
// back from Q, rational_to_expr, is the kernel's, core/kernel/queries.hpp).
#pragma once

#include <optional>
#include <utility>

#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

std::optional<QPoly> expr_to_qpoly(const ExprPool& pool, ExprId e, ExprId var, Budget* budget = nullptr);
// Adds the polynomial of e to acc (grown as needed, not trimmed); false, with
// acc unchanged, when e is not such a polynomial.
bool collect_qpoly_terms(const ExprPool& pool, ExprId e, ExprId var, QPoly& acc, Budget* budget = nullptr);
// The polynomial as a sum (ExprPool::add) of terms c, c·var and c·var^i, a
// coefficient 1 omitted; zero is the Integer 0.
ExprId qpoly_to_expr(ExprPool& pool, const QPoly& p, ExprId var);

struct QRatFnPair {
  QPoly numerator;
  QPoly denominator;
};
std::optional<QRatFnPair> expr_to_ratfn(const ExprPool& pool, ExprId e, ExprId var, Budget* budget = nullptr);

}  // namespace quorvane
