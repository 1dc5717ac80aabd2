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
// inside the reading, or when the minors could pass kMaxPlanMinorTerms terms
// and a product of the elimination does pass kMaxPlanTermPairs term pairs
// (a generic 8×8 matrix of 64 symbols has minors of 40320 terms, which the
// zero test's balls pass over at far less cost). A Budget stop propagates;
// the elimination polls it at every entry.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/matrix/gauss_jordan.hpp"
#include "core/matrix/matrix.hpp"

namespace quorvane {

// Largest bound on the terms of a minor for which the plan is computed
// whatever its products; past it, the plan is given up at the first product
// of more than kMaxPlanTermPairs term pairs.
inline constexpr uint64_t kMaxPlanMinorTerms = uint64_t{1} << 14;
inline constexpr uint64_t kMaxPlanTermPairs = uint64_t{1} << 24;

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
