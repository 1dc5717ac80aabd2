// Exact readings of matrix entries: over Q (Integer and Rational nodes, sums,
// products and natural powers of such values) and over a quadratic field
// Q(√d) when the entries hold exactly one square root sqrt(d) of a rational
// non-square d (sqrt(−1) gives the Gaussian rationals). Field arithmetic
// decides what the simplifier may leave standing: sqrt(d)·sqrt(d) is d,
// i·i is −1.
//
// Contract: read the pool only; absent as soon as an entry holds anything
// else (a symbol, a float, a negative or non-Integer exponent, a second
// square root). A power whose value would exceed the size caps is refused
// with LimitExceeded.
#pragma once

#include <optional>
#include <vector>

#include "core/matrix/matrix.hpp"
#include "core/matrix/quadratic_field.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

// The square root the entries hold: the node sqrt(d) and d.
struct SquareRoot {
  ExprId node;
  BigRat d;
};

// The entries over Q(√d) for their one square root, with that root.
struct QuadraticRows {
  SquareRoot root;
  std::vector<std::vector<QuadraticNumber>> rows;
};

std::optional<RationalGrid> exact_rational_rows(const Matrix& m, const ExprPool& pool);
// The one square root of a rational non-square among the entries' nodes;
// absent when there is none or more than one.
std::optional<SquareRoot> single_square_root(const Matrix& m, const ExprPool& pool);
std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool);

// Whether e is zero, decided by one of the exact readings; absent when
// neither applies.
std::optional<bool> exactly_zero(ExprId e, const ExprPool& pool);

}  // namespace quorvane
