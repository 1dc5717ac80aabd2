// A bound on the rounding of the double walk (value_walk.hpp's rules, as
// eval_expr applies them) over a short expression: the double it gives and
// how far from the exact value that double may lie, relatively.
//
// Contract:
// - relative_error_bound reads the pool and the bindings only and allocates
//   nothing. It gives the walk's double v and a bound E in units of 2^-53:
//   |v − x| ≤ E·2^-53·|x| to first order, x the exact value with each
//   symbol its binding's double exactly. It covers bound symbols (0);
//   Integer, Rational and Float nodes (0 where a double holds them, else 1:
//   rounded once); products (the factors' bounds summed, and a unit per
//   multiplication that rounds); integer powers with |n| ≤ 1024 (|n| times
//   the base's, and 4); other powers of an exact base to an exact exponent
//   (4); sums whose terms have one sign (the worst term's, and a unit per
//   addition that rounds) or whose every term and step is exact (0); and
//   calls of one argument at an exact argument whose row has an eval_expr
//   kernel and claims its error (the row's eval_expr_error: erfc 12 units,
//   sin 4, sqrt 1, floor 0; test_kernel_errors.cpp holds each kernel to
//   it). Error-free transformations (fma, two-sum) find the steps that do
//   not round; a product below 2^-969, whose residual fma may round away,
//   counts as rounded.
// - Absent elsewhere: a sum of both signs that rounds (it may cancel), a
//   call at a rounded argument, a value that underflowed or lies outside
//   the normal range (a call's 0 among them, which may be an underflow), an
//   unbound symbol, any other node, more than kMaxBoundNodes nodes, a bound
//   past 2^20 units.
// - With a bound, a value of 0 is the exact value 0 (the bound is relative).
#pragma once

#include <optional>

#include "core/kernel/pool.hpp"
#include "core/numeric_eval/eval_expr.hpp"

namespace quorvane {

struct BoundedValue {
  double value;
  double error;  // units of 2^-53; 0: the double is the exact value
};

// The walks stay short (a step function's argument): past this many nodes
// the bound is absent.
inline constexpr int kMaxBoundNodes = 16;

std::optional<BoundedValue> relative_error_bound(ExprId expr, const EvalBindings& bindings, const ExprPool& pool);

}  // namespace quorvane
