// The pivots of Gauss–Jordan reduction of a symbolic matrix, found exactly:
// the entries read as quotients of polynomials in their symbols
// (core/poly/generator_poly.hpp), each row over a common denominator, and
// eliminated fraction-free over Z[symbols], where a zero is the zero
// polynomial. Scaling a row by a nonzero polynomial and the fraction-free
// updates change no entry's vanishing, so the pivots are those of the
// first-nonzero rule on the expressions, with the same row exchanges; the
// expression elimination then follows the plan (PlannedExprRows) and asks no
// zero test at all.
//
// Contract: exact_pivot_plan is absent when a generator of the entries is no
// plain commutative symbol (a call, a root, a Float: their relations are the
// zero test's to judge), when an entry has no reading, when a size cap is met
// inside the reading or a proof, or when, the minors' bound past
// kMaxPlanMinorTerms, a candidate zero at the point where the pivots are
// read is not proven zero (a nonzero minor vanishing there). A Budget stop
// propagates; the elimination polls it at every entry, the proofs at every
// candidate and inside each minor.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// Largest bound on the terms of a minor for which the plan is computed by
// elimination over Z[symbols]; past it, the pivots are read at a point and
// only the candidates zero there are proven (by their bordered minors).
inline constexpr uint64_t kMaxPlanMinorTerms = uint64_t{1} << 14;

struct PivotPlan {
  RowReduction reduction;
  // Per column, the position (in the order the row exchanges leave) of the
  // row whose entry is its pivot; npos for a column without one.
  std::vector<size_t> pivot_position;
  static constexpr size_t npos = ~size_t{0};
};

std::optional<PivotPlan> exact_pivot_plan(const Matrix& m, const ExprPool& pool, Budget* budget = nullptr);

// ExprRows whose pivots are the plan's: the entry at the planned position of
// a pivot column is the pivot (its simplified value), every other candidate
// passes.
struct PlannedExprRows : ExprRows {
  const PivotPlan& plan;
  std::optional<ExprId> pivot_value_at(ExprId e, size_t row, size_t column) const {
    if (plan.pivot_position[column] != row) return std::nullopt;
    return simplified(e, pool, budget);
  }
};

}  // namespace quorvane
