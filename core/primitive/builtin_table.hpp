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
// The head whose row's egraph_name is `name` ("Sin": sin); Other for any
// other text.
FunctionHead builtin_head_of_egraph_name(std::string_view name) noexcept;

// The built-ins as Primitive objects, one per row, in registration order.
std::vector<std::unique_ptr<Primitive>> builtin_primitives();

}  // namespace quorvane
