// The table of built-in functions: the one place that knows what a built-in
// function is (its double value, ball enclosure, printed forms, parser name,
// Lean lemma, partial derivatives and e-graph constructor), one row per
// FunctionHead.
//
// Contract: the table is constant and needs no construction; a row is found
// by the head the pool keeps for each Func node (ExprPool::function_head), so
// a lookup is an index. Evaluators, printers and the parser dispatch through
// it; the registry (registry.hpp) wraps the same rows as Primitive objects.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/primitive/primitive.hpp"
#include "core/primitive/primitive_row.hpp"

namespace quorvane {

// The 27 rows, in registration order: sin, cos, exp, log, sqrt, tan, sinh,
// cosh, tanh, asin, acos, atan, erf, erfc, EllipticK, EllipticE, EllipticF,
// EllipticPi, abs, sign, floor, ceil, round, atan2, gamma, min, max.
std::span<const PrimitiveRow> builtin_rows() noexcept;
// The row of a built-in head; null for FunctionHead::Other.
const PrimitiveRow* builtin_row(FunctionHead head) noexcept;

// Whether the row's values are integers, constant between the steps where
// it jumps (floor, ceil, round, sign): an exact 0 of it is no underflow, and
// a ball over a step cannot settle it.
inline bool is_step_function(const PrimitiveRow& row) noexcept {
  return row.singularities == RealSingularities::Integers || row.singularities == RealSingularities::HalfIntegers ||
         row.singularities == RealSingularities::SignChange;
}
// Whether a double lies on one of a step function's steps, by the row's
// singularities: an integer under floor and ceil, a half-integer under
// round, 0 under sign; false for a row without steps, and for NaN and the
// infinities.
inline bool double_on_step(const PrimitiveRow& row, double v) noexcept {
  switch (row.singularities) {
    case RealSingularities::Integers: return std::isfinite(v) && v == std::floor(v);
    case RealSingularities::HalfIntegers: return std::isfinite(v) && v - std::floor(v) == 0.5;
    case RealSingularities::SignChange: return v == 0.0;
    default: return false;
  }
}
// How the point evaluators (eval_expr and the compiled functions) compute a
// call: one source for both, so they give the same doubles. A call the row
// takes (its arity admits the argument count) is computed by the row's
// eval_expr kernel when it has one argument and the row has that column,
// else by its eval_expr_general kernel, or failing that numeric_f64, over all
// the arguments; an absent value (the elliptic integrals outside their
// domain) is NaN, as sqrt(-1) is. NaN is no value: a kernel given one gives
// NaN (sign, min and max too, whose registry values ignore it). Any other
// call, and a head without a row, has no kernel.
// A one-argument kernel over n points: out[j] = kernel(args[j]); out may be
// args.
using UnaryBlockF64 = void (*)(const double* args, double* out, size_t n);

struct PointKernel {
  static constexpr size_t kMaxArgs = 3;  // the most arguments a row takes

  UnaryF64 unary = nullptr;
  NumericF64 general = nullptr;
  // `unary` over a block of points, the same function compiled into the
  // loop (compiled functions evaluate blocks); point_kernel sets it with
  // `unary`.
  UnaryBlockF64 unary_block = nullptr;

  explicit operator bool() const noexcept { return unary != nullptr || general != nullptr; }
  double operator()(std::span<const double> args) const;
};
PointKernel point_kernel(FunctionHead head, size_t n_args) noexcept;

// The head whose row's egraph_name is `name` ("Sin": sin); Other for any
// other text.
FunctionHead builtin_head_of_egraph_name(std::string_view name) noexcept;

// The built-ins as Primitive objects, one per row, in registration order.
std::vector<std::unique_ptr<Primitive>> builtin_primitives();

}  // namespace quorvane
