// Forward-mode differentiation: every node becomes a dual pair (value,
// tangent), combined bottom-up.
//
// Contract:
// - diff_forward(expr, var) is the simplified tangent of expr; its log is the
//   step "diff_forward" (before expr, after the answer) followed by the
//   simplifier's steps.
// - Known: sums, products (the tangent of factor i stays at position i),
//   Integer and Rational powers, every call whose row has partial
//   derivatives (core/primitive/builtin_table.hpp), applied at the
//   arguments' values to their tangents, Piecewise (the values' tangents
//   under the same conditions), RootSum (the body's tangent), BigO (the
//   argument's tangent inside BigO). Symbols other than the variable,
//   numbers, predicates and quantifiers have tangent 0.
// - A call or power the rules cannot derive is a constant (tangent 0) where
//   the variable does not occur in it.
// - Failures are DiffError: ForwardUnknownFunction (a call that holds the
//   variable of a function without partial derivatives, or of an argument
//   count its function does not take, refused before its arguments are
//   walked), ForwardNonIntegerExponent (a power that holds the variable with
//   an exponent that is not an Integer or Rational node, or a fractional one
//   over a non-commutative base whose tangent does not commute with it, see
//   power_derivative), NonCommutative (a non-commutative variable, or a call
//   whose non-commutative argument holds it); the first in walk order is
//   reported. A node that holds the variable and cannot be differentiated is
//   never taken as constant.
// - Iterative and memoised by id: linear in the distinct nodes. The Budget,
//   when given, is charged one unit per node.
#pragma once

#include "core/diff/diff_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

DerivedResult diff_forward(ExprId expr, ExprId var, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
