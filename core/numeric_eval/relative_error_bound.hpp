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
// - moves_with_every_leaf tells whether the walk's double follows each of
//   its inputs, so that the exact value lies no nearer a point it is not on
//   than those inputs' next doubles move it. It holds where the expression
//   is a term with a bound (as above) or a sum of such terms (of both signs:
//   log(x)/log(2) − 10), no call in it follows its argument's scaling (sin
//   at 1e-100, whose quotient by its argument hides 1 − 10^-200/6, and abs),
//   and each leaf (a bound symbol or a number whose value is not 0, those in
//   an exponent aside), scaled by 1 + kLeafScale where the walk reads it at
//   one place and again at every place it reads its id, moves the double by
//   more than kLeafMove of its scale (the term, or the largest of the sum's
//   terms and the sum) and every node that holds the leaf by as much of the
//   node's size, each by eight times the node's rounding bound besides.
//   log(x)/log(10) at 1000 moves so; cos(x) at 1e-300, tanh(x) at 400,
//   3 + exp(−x) at 100 and log(x)/log(10) + 10^-60 at 1000 do not (each
//   lies within 2^-190 of an integer). A value that moves lies on a point
//   (an integer, a half-integer, 0) or off it by about what the doubles next
//   to its leaves move it, 2^-53·kLeafMove/kLeafScale of its scale, but for
//   a coincidence of its inputs far beyond the double's. False where the
//   walk has no such reading or no leaf. The walks allocate nothing.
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

// The scale given to one leaf, and the move of the double that shows the
// leaf matters (2^-22 of the leaf's own relative move).
inline constexpr double kLeafScale = 0x1p-8;
inline constexpr double kLeafMove = 0x1p-30;

bool moves_with_every_leaf(ExprId expr, const EvalBindings& bindings, const ExprPool& pool);

}  // namespace quorvane
