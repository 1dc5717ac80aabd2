// Gauss–Jordan row reduction of a Matrix: exact over Q when every entry is
// rational (rational_grid), else over simplified pool expressions. It gives
// the pivot columns and the input rows that supplied them, from which rank,
// row space and column space are read.
//
// Contract: never fails. The symbolic path decides a pivot by the default
// simplification of the candidate and the zero test (core/zero_test), so the rank of a
// symbolic matrix is the rank as far as the simplifier recognises zeros.
#pragma once

#include <cstdint>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);
size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
