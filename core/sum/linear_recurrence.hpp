// Closed forms of homogeneous linear recurrences of order 1 and 2 given as
// numbers: c_0·a(n) + c_1·a(n+1) [+ c_2·a(n+2)] = 0 with a(0) [and a(1)].
//
// Contract: the coefficients are exact rationals, lowest shift first; the
// initial values are a(0) and a(1). The answer is a(n) in closed form,
// simplified: a(0)·r^n at order 1; A·r1^n + B·r2^n over the quadratic
// formula's roots at order 2, or a(0)·r^n + B·n·r^n for a double root r.
// Failures are LinearRecurrenceError: UnsupportedOrder ("recurrence order {}
// is not supported (max 2)" for an order other than 1 or 2; "... is not
// supported: {cause}" naming a vanishing leading coefficient, complex roots
// or the double root 0, whose basis n·0^n would divide by zero) and
// InitialValueCount. Every node
// made is interned in the pool; a budget, when given, is charged by the
// simplifications.
#pragma once

#include <span>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

ExprId solve_homogeneous_recurrence(ExprPool& pool, ExprId n, std::span<const BigRat> coefficients,
                                    std::span<const ExprId> initials, Budget* budget = nullptr);

}  // namespace quorvane
