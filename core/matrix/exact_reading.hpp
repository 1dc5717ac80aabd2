// Exact readings of matrix entries over a quadratic field Q(√d) when the
// entries hold exactly one square root sqrt(d) of a rational non-square d
// (sqrt(−1) gives the Gaussian rationals); the readings of the algebra layer
// (core/algebra/expr_exact.hpp) laid out as rows. Integer powers of either
// sign are read (2^-1 is 1/2). The reading over Q is rational_grid's
// (rational_grid.hpp).
//
// Contract: read the pool only; absent as soon as an entry holds anything
// else (a symbol, a float, a non-Integer exponent, a second square root, the
// inverse of 0). A power whose value would exceed the size caps is refused
// with LimitExceeded.
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/expr_exact.hpp"
#include "core/matrix/matrix.hpp"
#include "core/algebra/quadratic_field.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

// The entries over Q(√d) for their one square root, with that root.
struct QuadraticRows {
  SquareRoot root;
  std::vector<std::vector<QuadraticNumber>> rows;
};

std::optional<QuadraticRows> exact_quadratic_rows(const Matrix& m, const ExprPool& pool);

}  // namespace quorvane
