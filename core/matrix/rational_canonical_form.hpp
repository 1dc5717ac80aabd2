// The rational canonical form of a square matrix of rational constants:
// A·P = P·C, C the companion blocks of the invariant factors of A (read off
// the Smith form of x·I − A over Q[x], constant ones dropped, in diagonal
// order), P invertible, its columns one Krylov chain per invariant factor.
//
// Contract: Matrix::rational_canonical_form reports LinearAlgebraError:
// NotSquare; NonRationalEntry for the first entry (row-major) that is not a
// rational number built from Integer and Rational nodes by sums and products
// (a Pow such as 2^(−1) is refused); NullspaceFailed should no generator be
// found, which the construction rules out. A chain's first column is a unit
// vector, a sum of two, or a vector of Rational nodes; the others are the
// unsimplified products A·(previous column).
#pragma once

#include "core/algebra/rat_uni_poly.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// The constant polynomial of a rational entry (as entry_to_rational reads
// it), or LinearAlgebraError::NonRationalEntry.
RatUniPoly expr_to_constant_poly(ExprId id, const ExprPool& pool);

}  // namespace quorvane
