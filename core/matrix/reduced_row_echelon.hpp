// The reduced row echelon form of a rational grid by FLINT's multimodular
// elimination, and what rank, column space and null space read from it.
//
// Contract: the form over Q is unique, so it is the one Gauss–Jordan
// elimination gives, with the same pivot columns (the first independent
// columns from the left). Absent when some entry is large (has_large_entry):
// FLINT's call cannot be stopped inside, and on entries of millions of bits
// it runs for minutes, so those grids are eliminated by the polled routes
// (fraction-free over Z, or Gauss–Jordan). Otherwise the budget is charged
// the elimination's size before the call and polled around it. The grid's
// size is checked by its reader (rational_grid,
// check_minor_size).
#pragma once

#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mat.hpp"
#include "core/matrix/rational_grid.hpp"

namespace quorvane {

struct ReducedRowEchelon {
  std::vector<size_t> pivot_columns;  // strictly increasing, one per nonzero row
  // Row k < rank of the form is row k of `numerators` over `denominator`
  // (positive), whose entry in pivot column k is the denominator itself.
  FlintMat::EchelonForm form;
};

// Of the rows × cols matrix of these rationals, row-major, read in place.
std::optional<ReducedRowEchelon> reduced_row_echelon(size_t rows, size_t cols, const std::vector<RationalRef>& entries,
                                                Budget* budget = nullptr);
std::optional<ReducedRowEchelon> reduced_row_echelon(const RationalGrid& grid, size_t cols, Budget* budget = nullptr);

// A basis of the null space from the form: for each non-pivot column f in
// increasing order, 1 at f, minus the form's entry (k, f) at the pivot
// column of each row k, 0 elsewhere.
std::vector<std::vector<BigRat>> nullspace_from_echelon(const ReducedRowEchelon& echelon, size_t cols);

}  // namespace quorvane
