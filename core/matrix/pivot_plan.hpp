// The pivots of Gauss–Jordan reduction of a symbolic matrix, found exactly:
// the entries read as quotients of polynomials in their generators
// (core/poly/generator_poly.hpp), each row over a common denominator. Over
// plain symbols with small minors the rows are eliminated fraction-free
// over Z[symbols], where a zero is the zero polynomial. Otherwise the
// pivots are read at a point (modulo a prime for plain symbols; balls at
// the generators' values for calls and roots, whose relations the reading
// lists): a candidate nonzero there is the pivot, one that may vanish there
// is passed over only once its bordered minor is proven zero (the zero
// polynomial, or a zero remainder by the relations). Scaling a row by a
// nonzero polynomial changes no entry's vanishing, so the pivots are those
// of the first-nonzero rule on the expressions, with the same row
// exchanges; the expression elimination then follows the plan
// (PlannedExprRows) and asks no zero test at all.
//
// Contract: exact_pivot_plan is absent when an entry has no reading, when a
// generator has no ball or a row's scale may vanish at the point, when a
// size cap is met inside the reading or a proof, or when a candidate that
// may vanish at the point is not proven zero (a nonzero minor vanishing
// there, a ball too wide, an ideal member the remainders miss): the zero
// test then decides. A Budget stop propagates; the elimination polls it at
// every entry, the proofs at every minor.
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
