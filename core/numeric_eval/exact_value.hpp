// The exact value of an expression where it is a rational number: numbers,
// symbols read through a caller's map, sums, products, integer powers, and
// rational powers and square roots where they are rational (perfect powers,
// 0 to a positive exponent).
//
// Contract:
// - A symbol's value comes from `symbols` (absent: the expression has no
//   exact reading); a negative base under a non-integer exponent, a pole
//   (0 to a negative power), any other node or function, and any number or
//   intermediate value longer than kMaxExactValueBits bits make it absent:
//   past that length the balls read it faster.
// - The walk is the kernel's (constant_walk.hpp): memo by id, no recursion
//   on depth, the Budget charged per node (its poll stops it with
//   Interrupted). The pool is not changed.
#pragma once

#include <functional>
#include <optional>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr double kMaxExactValueBits = double(1 << 20);

using SymbolRationals = std::function<std::optional<BigRat>(ExprId)>;

std::optional<BigRat> exact_rational_value(ExprId expr, const ExprPool& pool, const SymbolRationals& symbols,
                                           Budget* budget = nullptr);

}  // namespace quorvane
