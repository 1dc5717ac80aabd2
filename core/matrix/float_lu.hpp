// Matrices of numbers with a Float among them, in floating point: a Float is
// an approximation, and exact work on its binary value (Bareiss over Float
// generators) only costs: a dense 7x7 inverse took seconds and a tree of
// millions of characters, an 8x8 determinant gigabytes.
#pragma once

#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// The entries of `a` as floats at the widest Float's precision, row by row;
// absent unless every entry is an Integer, a Rational or a Float, and one is
// a Float.
std::optional<std::vector<BigFloat>> float_entries(const Matrix& a, const ExprPool& pool);

// The determinant and the inverse of a square matrix of such entries by LU
// with partial pivoting; absent when `a` is no such matrix. When the
// entries' binary values are exactly singular (the rank rank() reads),
// whatever the LU's rounding leaves, the determinant is a Float 0 and the
// inverse MatrixError::SingularMatrix; when they are invertible but a pivot
// rounds to exactly zero, both are computed exactly over Q and rounded: the
// three agree. A row too wide for the exact reading is left to the LU, where
// a zero pivot means singular.
std::optional<ExprId> float_determinant(const Matrix& a, ExprPool& pool, Budget* budget);
std::optional<Matrix> float_inverse(const Matrix& a, ExprPool& pool, Budget* budget);

}  // namespace quorvane
