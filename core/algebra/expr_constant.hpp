// Exact rational values of numeric sub-expressions, and the split of a
// product into its constant and variable-dependent factors.
//
// Contract: eval_rational_constant reads the pool only. It evaluates Integer
// nodes of 64-bit size, Rational nodes, products of such values and their
// powers to Integer exponents of 64-bit size; everything else (sums, floats,
// symbols, functions, larger integers) is absent, as is 0 to a negative power.
// Powers of 0, 1 and −1 are settled at once; a power or product beyond the
// size caps is refused with LimitExceeded, but only after the whole
// expression is known to be of that numeric shape. It is the field reading
// of Q (field_reading.hpp): each distinct node is evaluated once, without
// recursion, and a Budget, when given, is charged per node.
#pragma once

#include <optional>
#include <utility>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<BigRat> eval_rational_constant(const ExprPool& pool, ExprId e, Budget* budget = nullptr);

// (constant factor, dependent factor) with product e: a product's factors are
// partitioned in order into those free of var and the others; a non-product
// is all constant or all dependent. The Integer 1 stands for an empty side.
std::pair<ExprId, ExprId> split_constant_factor(ExprPool& pool, ExprId e, ExprId var);

// e with its nested products and Integer powers of products multiplied out
// into one flat product ((x·c)·(x² + 1)^−1 and (c·x)^−1 as a walk that
// multiplies pairwise leaves them), so that split_constant_factor meets
// every constant factor whatever order the pool interned them in. e itself
// when nothing nests, or past a fixed count of factors read (a product
// shared at every level doubles the reading).
ExprId flatten_product(ExprPool& pool, ExprId e);

}  // namespace quorvane
