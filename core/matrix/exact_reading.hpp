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
#include <unordered_map>
#include <vector>

#include "core/matrix/matrix.hpp"
#include "core/algebra/quadratic_field.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

// The square root the entries hold: the node sqrt(d) and d, with every
// square-root node among them as its rational multiple of sqrt(d) (sqrt(−4)
// is 2·sqrt(−1)); the node itself is there with 1.
struct SquareRoot {
  ExprId node;
  BigRat d;
  std::unordered_map<ExprId, BigRat> multiples;
};

// The entries over Q(√d) for their one square root, with that root.
struct QuadraticRows {
  SquareRoot root;
  std::vector<std::vector<QuadraticNumber>> rows;
};

std::optional<RationalGrid> exact_rational_rows(const Matrix& m, const ExprPool& pool);
// The one square root of a rational non-square among the entries' nodes, up
// to rational factors: every sqrt(d_k) present must have d_k/d a rational
// square. sqrt(d) is the one of least |d|. Absent when there is none, when
// two are independent, or when a square root is of anything else.
std::optional<SquareRoot> single_square_root(const Matrix& m, const ExprPool& pool);
std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool);

// Whether e is zero, decided by one of the exact readings; absent when
// neither applies.
std::optional<bool> exactly_zero(ExprId e, const ExprPool& pool);

}  // namespace quorvane
