// Symbolic differentiation with named steps.
//
// Contract:
// - diff(expr, var) is the derivative of expr with respect to var (a node is
//   the variable only when it is the Symbol with that id), passed through the
//   default simplifier, with one step per distinct node derived (rules
//   "diff_univariate_poly", "diff_identity", "diff_const", "sum_rule",
//   "product_rule", "power_rule_n0", "power_rule_n1", "power_rule",
//   "diff_sin", "diff_cos", "diff_exp", "diff_log", "diff_sqrt",
//   "diff_primitive_registry", "diff_piecewise", "diff_root_sum",
//   "diff_big_o") followed by the simplifier's.
// - The walk is iterative and memoised by id: shared sub-expressions are
//   derived once and their steps appear once; time is linear in the distinct
//   nodes (a polynomial sub-expression in the variable alone, of degree at
//   most 2^16, is derived in one step through UniPoly; a higher degree by
//   the rules, so a compact x^(2^k) never expands densely).
// - A call is derived by its row's partial derivatives
//   (core/primitive/builtin_table.hpp), applied to the derivatives of its
//   arguments, which are derived first; the step is the row's diff_step
//   ("diff_sin", "diff_cos", "diff_exp", "diff_log", "diff_sqrt", otherwise
//   "diff_primitive_registry"). A unary function reads its first argument
//   only; one called without arguments is the ContractViolation "index out
//   of bounds: ...".
// - Products keep their factors' order: the derivative of factor i stands at
//   position i when the product is not commutative; so do powers of a
//   non-commutative base (power_derivative).
// - BigO(a) derives to BigO(da), so a truncated series never looks exact.
// - A call or power the rules cannot derive is still a constant where the
//   variable does not occur in it: it derives to 0 ("diff_const"), so
//   gamma(5)·x derives to gamma(5).
// - Failures are DiffError: UnknownFunction (a call that holds the variable
//   of a function without partial derivatives: abs, sign, floor, ceil,
//   round, atan2, gamma, min, max, any user name; EllipticF or EllipticPi
//   with other than two or three arguments),
//   NonIntegerExponent (a power that holds the variable with an exponent
//   that is not an Integer or Rational node, or a fractional one over a
//   non-commutative base whose derivative does not commute with it; an
//   exponent that is an unevaluated rational constant gets a remediation
//   naming the Rational node to write), NonCommutative (a non-commutative
//   variable, or a call whose non-commutative argument holds the variable).
//   The first in derivation order is reported.
// - The Budget, when given, is charged one unit per node and may stop the
//   call (Interrupted, LimitExceeded); the pool stays usable.
#pragma once

#include "core/diff/diff_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

DerivedResult diff(ExprId expr, ExprId var, ExprPool& pool, Budget* budget = nullptr);

// The derivative as the walk builds it, unsimplified and without steps.
ExprId derive_unsimplified(ExprId expr, ExprId var, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
