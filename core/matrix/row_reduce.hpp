// Gauss–Jordan row reduction of a Matrix: exact over Q when every entry is
// rational (rational_grid), else over simplified pool expressions. It gives
// the pivot columns and the input rows that supplied them, from which rank,
// row space and column space are read.
//
// Contract: the symbolic path simplifies each candidate and asks the one zero
// test (core/zero_test): a pivot is proven nonzero, a candidate passed over
// is proven zero, so the rank of a symbolic matrix is its rank over the
// field of its symbols; a candidate the test cannot decide ends the call
// with LinearAlgebraError::ZeroUndecided.
#pragma once

#include <cstdint>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);
size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
