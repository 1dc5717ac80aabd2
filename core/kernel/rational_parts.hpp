// The parts of an expression free of a variable, written as the rationals a
// reader reads them as: the one rewrite for the readers of numbers that do
// not look like numbers (sqrt(3)·sqrt(3), cosh(1)^2 − sinh(1)^2).
//
// Contract: rational_parts_written(pool, e, var, read) is e with each part
// free of var that `read` answers a rational for written as that rational
// (rational_to_expr): a whole part free of var, and the terms of a sum or
// the factors of a product that are free of var taken together
// (sqrt(3)·sqrt(3)·k is 3·k). Integer and Rational nodes stay as they are
// without a question; what `read` answers nothing for stays as written, and
// so does every part that holds var. Dependence on var is the kernel's
// (dependence.hpp). One walk of the kernel (rebuild.hpp), each distinct node
// once, no recursion on depth, and `read` asked once per distinct node; the
// budget, when given, is charged per node.
// New nodes are interned in the pool; an exception of `read` propagates.
#pragma once

#include <functional>
#include <optional>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

using RationalReading = std::function<std::optional<BigRat>(ExprId)>;

ExprId rational_parts_written(ExprPool& pool, ExprId e, ExprId var, const RationalReading& read,
                              Budget* budget = nullptr);

}  // namespace quorvane
