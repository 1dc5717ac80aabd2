// The exact value of a numeric exponent, for the power rules of the three
// differentiations (rational_to_expr, its way back to a node, is the field
// layer's: core/field/expr_qpoly.hpp).
#pragma once

#include <optional>

#include "core/kernel/bignum.hpp"
#include "core/field/expr_qpoly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The exact value of an Integer or Rational node; absent for every other node,
// Float included.
std::optional<BigRat> numeric_rational_value(const ExprPool& pool, ExprId id);

}  // namespace quorvane
