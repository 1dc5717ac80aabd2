// StableHLO text: one expression lowered to an MLIR module holding a single
// func.func over scalar tensor<f64> arguments, one per input, in static single
// assignment form.
//
// Contract:
// - Input i is named %arg{i} (a repeated input keeps its last position); an
//   input may be any sub-expression, which then stands for its argument.
//   Computed values are %v0, %v1, ... in creation order. Nothing is kept for
//   computed nodes: a sub-expression met k times is emitted k times.
// - Integer, Rational and Float nodes are constants: an Integer of 64 bits
//   the nearest double, a larger one and a rational's parts by
//   value_rules.hpp (toward zero, a rational as a quotient); a Float the
//   nearest double. Sums and products fold left to right with add
//   and multiply; x^-1 is a divide of the constant 1, x^0 the constant 1
//   (after x's lines), x^2 a multiply of x by itself, any other power a
//   power; a call of one argument is the operation of its table row's
//   stablehlo_op.
// - Refused with ExportError, never emitted as a silent zero: a Symbol that
//   is not an input (MissingInput), a function without a StableHLO operation
//   or called with other than one argument (UnsupportedFunction), Piecewise,
//   Predicate, quantifiers, BigO and RootSum (UnsupportedNode), and the empty
//   function name (InvalidName). An empty sum is the constant 0, an empty
//   product the constant 1.
// - Constants are the shortest decimal that reads back to the same double,
//   always with a fractional part (MLIR's parser takes no integer literal for
//   a float tensor: "1.0", "0.5", "-2.0", 1e20 as "100000000000000000000.0");
//   NaN and the infinities, which have no decimal form there, are their bit
//   patterns (0x7FF8000000000000, 0x7FF0000000000000, 0xFFF0000000000000).
// - The function name (not empty) is written bare when it is an MLIR bare identifier
//   ([A-Za-z_][A-Za-z0-9_$.]*), otherwise as a quoted string with every byte
//   outside printable ASCII, and '"' and '\', as \XX: no name changes the
//   module's structure.
// - The text is capped at `limit` bytes (LimitExceeded); a budget, when given,
//   is charged one unit per node emitted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/render/display.hpp"

namespace quorvane {

std::string to_stablehlo(ExprId expr, std::span<const ExprId> inputs, std::string_view fn_name, const ExprPool& pool,
                         Budget* budget = nullptr, size_t limit = kMaxTextBytes);

// The literal of a constant (see above).
std::string stablehlo_number(double value);
// The function's symbol: "@name" or "@\"...\"".
std::string mlir_symbol(std::string_view name);

}  // namespace quorvane
