// The exact value of an expression where it is a rational number: numbers,
// symbols read through a caller's map, sums, products, integer powers,
// rational powers where they are rational (perfect powers, 0 to a positive
// exponent), and calls of one argument at a rational argument where the
// function table's exact_value column gives their value (sqrt of a perfect
// square, cos(0) = 1, log(1) = 0, tanh(0) = 0, floor, ceil, round, sign, abs,
// Γ at a positive integer up to kMaxExactGammaArgument).
//
// Contract:
// - A symbol's value comes from `symbols` (absent: the expression has no
//   exact reading); a negative base under a non-integer exponent, a pole
//   (0 to a negative power), a call at an argument where its value is not
//   rational (or not listed), any other node or function, and any number or
//   intermediate value longer than kMaxExactValueBits bits make it absent:
//   past that length the balls read it faster.
// - `memo`, when given, keeps the value of every node read from one call to
//   the next (for the same symbols), so readings of expressions that share
//   nodes cost their distinct nodes once in all.
// - The walk is the kernel's (constant_walk.hpp): memo by id, no recursion
//   on depth, the Budget charged per node (its poll stops it with
//   Interrupted). The pool is not changed.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr double kMaxExactValueBits = double(1 << 20);

using SymbolRationals = std::function<std::optional<BigRat>(ExprId)>;

using ExactValueMemo = std::unordered_map<ExprId, std::optional<BigRat>>;

std::optional<BigRat> exact_rational_value(ExprId expr, const ExprPool& pool, const SymbolRationals& symbols,
                                           Budget* budget = nullptr, ExactValueMemo* memo = nullptr);

}  // namespace quorvane
