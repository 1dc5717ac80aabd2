// Reverse-mode gradient: every partial derivative of one expression from one
// sweep over its DAG.
//
// Contract:
// - grad(expr, vars) gives one simplified expression per entry of vars, in
//   order (0 for a variable that does not occur; a variable listed twice gets
//   the same answer twice). Each node receives an adjoint, accumulated from
//   its parents, and passes contributions to its children: sums, products,
//   Integer and Rational powers, and calls whose row has partial derivatives
//   (core/primitive/builtin_table.hpp; each argument receives the adjoint
//   times its partial).
// - A node that depends on a requested variable and that the sweep cannot
//   pass through (a Piecewise, RootSum, BigO or quantifier, a
//   non-commutative product, a power of a non-commutative base or with a
//   non-numeric exponent, a call without partial derivatives or with a
//   non-commutative argument) is differentiated symbolically with respect to
//   each requested variable it contains, and the contributions go to those
//   variables: it is never taken as constant. What symbolic differentiation
//   cannot derive fails with its DiffError (UnknownFunction,
//   NonIntegerExponent, NonCommutative); a non-commutative variable is
//   NonCommutative.
// - The answer's size stays linear in the DAG: where the simplifier's
//   flattening of nested products (or sums) would make a variable's adjoint
//   more than 4 times its DAG size plus 4096 (a chain e <- sin(e)/3 + x
//   gives every level the product of all the factors above it), that
//   variable's partial is symbolic differentiation's nested form instead,
//   when that one flattens smaller. Every other partial keeps the sweep's
//   form.
// - No steps are recorded. Time is linear in the distinct nodes plus the
//   contributions built; nodes that contain no requested variable receive
//   nothing. The Budget, when given, is charged per node.
#pragma once

#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::vector<ExprId> grad(ExprId expr, const std::vector<ExprId>& vars, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
