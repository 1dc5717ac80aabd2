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

#include "core/matrix/matrix.hpp"

namespace quorvane {

struct RowReduction {
  std::vector<size_t> pivot_columns;  // strictly increasing
  std::vector<uint8_t> pivot_rows;    // one flag per input row: 1 when it supplied a pivot
};

RowReduction row_reduce(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);
size_t rank_of(const Matrix& m, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
