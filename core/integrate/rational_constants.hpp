// The constants of an integrand that are rational numbers in disguise
// (exp(log(2)) is 2, cosh(1)^2 − sinh(1)^2 is 1), written as those numbers,
// so that the methods that read coefficients over Q (rational integration,
// the radicands of the algebraic integrators) take them.
//
// Contract: rational_by_zero_test(c) is the rational c is where the zero
// test proves it: the simplest rational (least denominator, by continued
// fractions) in c's ball at 128 bits, of a denominator below 2^64, when the
// ball's radius is within 1e-20 of its size and decide_zero proves c minus
// it zero; absent otherwise (a doubt is no reading). It reads and interns
// (the difference it asks about). rational_constants_written(f, x) is
// rational_parts_written (core/kernel/rational_parts.hpp) with that reading:
// f itself when no part free of x reads as a rational. The budget, when
// given, reaches the balls, the zero tests and the walk.
#pragma once

#include <optional>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<BigRat> rational_by_zero_test(ExprPool& pool, ExprId c, Budget* budget = nullptr);
ExprId rational_constants_written(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
