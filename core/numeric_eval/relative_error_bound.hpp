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
//   its inputs. It holds where the expression is a term with a bound (as
//   above) or a sum of such terms (of both signs: log(x)/log(2) − 10), no
//   call in it follows its argument's scaling (sin at 1e-100, whose quotient
//   by its argument hides 1 − 10^-200/6, and abs), and each leaf (a bound
//   symbol or a number whose value is not 0, those in an exponent aside),
//   scaled by 1 + kLeafScale where the walk reads it at one place and again
//   at every place it reads its id, moves the double by more than kLeafMove
//   of its scale (the term, or the largest of the sum's terms and the sum)
//   and every node that holds the leaf by as much of the node's size, each
//   by eight times the node's rounding bound besides. log(x)/log(10) at 1000
//   moves so; cos(x) at 1e-300, tanh(x) at 400, 3 + exp(−x) at 100 and
//   log(x)/log(10) + 10^-60 at 1000 do not (each lies within 2^-190 of an
//   integer). Absent where the walk has no such reading or no leaf. The
//   walks allocate nothing.
// - Where it moves, it gives that scale and coincidence_bits: how near a
//   point (an integer, a half-integer, 0) the inputs may bring the exact
//   value without it lying there, 2^-coincidence_bits of the scale. Moving
//   with each input alone does not keep a value off the points: distinct
//   inputs may cancel, by an integer relation among them (log x + log y +
//   log z − log u − log v where x·y·z − u·v = −3 lies 2^-157 from 0) or by
//   an identity of functions that grow (sinh(x) − cosh(y) at x = y = 45 is
//   −e^-45, 2^-130 of either term). So the bits are the inputs' significant
//   bits (a double m·2^e with m odd counts m's length: 1000.0 seven; a
//   number its odd parts': 10 three, 3/2 three), a power's base's as many
//   times as its exponent's numerator (x^(3/2) near a point is x³ near a
//   square), twice what each call's binary exponent grows past its
//   argument's (sinh(45) near 2^63 against 45's 2^5: 116), and
//   kCoincidenceMargin, the nearness that one in 2^40 random inputs passes.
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

// Where the double follows every leaf: the size its rounding is relative
// to, and how near a point (relative to that size, 2^-coincidence_bits of
// it) a coincidence of the inputs may bring the exact value without it
// lying there.
struct FollowedLeaves {
  double scale;
  double coincidence_bits;
};

// The bits beyond the inputs' own that a chance coincidence is allowed: one
// in 2^40 random inputs comes nearer.
inline constexpr double kCoincidenceMargin = 40;

std::optional<FollowedLeaves> moves_with_every_leaf(ExprId expr, const EvalBindings& bindings, const ExprPool& pool);

}  // namespace quorvane
