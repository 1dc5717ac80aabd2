// The rational canonical form of a square matrix of rational constants:
// A·P = P·C, C the companion blocks of the invariant factors of A (read off
// the Smith form of x·I − A over Q[x], constant ones dropped, in diagonal
// order), P invertible, its columns one Krylov chain per invariant factor.
//
// Contract: Matrix::rational_canonical_form reports LinearAlgebraError:
// NotSquare; NonRationalEntry for a matrix with an entry that is not a
// rational number as rational_grid reads it (sums, products and Integer
// powers of Integer and Rational nodes: 2^(−1) is 1/2); NullspaceFailed
// should no generator be found, which the construction rules out. The
// matrix is read, measured and checked for room as every exact elimination
// reads its matrix. A chain's first column is a unit
// vector, a sum of two, or a vector of Rational nodes; the others are the
// unsimplified products A·(previous column).
#pragma once

#include "core/matrix/matrix.hpp"
