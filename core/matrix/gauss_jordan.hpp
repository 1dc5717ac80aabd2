// The elimination domain of pool expressions for Gauss–Jordan reduction
// (core/algebra/linear_solve.hpp): each new entry simplified, so the
// reduction is the one the simplifier sees. Row reduction reads the pivots off
// it; the null space also reads the reduced rows.
//
// Contract: a pivot is a candidate whose simplified value the one zero test
// (core/zero_test) proves nonzero; a candidate it proves zero is passed over,
// and one it cannot decide ends the reduction with
// LinearAlgebraError::ZeroUndecided (entry_is_zero), so no rank rests on a
// guess. A factor is zero when it is structurally zero. Entries are not exact
// values, so every entry of a row is updated (exact = false).
#pragma once

#include <optional>

#include "core/algebra/linear_solve.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

struct ExprRows {
  using Element = ExprId;
  static constexpr bool exact = false;
  ExprPool& pool;
  Budget* budget;
  std::optional<ExprId> pivot_value(ExprId e) const {
    const ExprId s = simplified(e, pool, budget);
    if (entry_is_zero(s, pool, budget)) return std::nullopt;
    return s;
  }
  ExprId inverse(ExprId v) const { return simplified_inverse(v, pool, budget); }
  ExprId times(ExprId a, ExprId b) const { return simplified(pool.mul({a, b}), pool, budget); }
  ExprId factor(ExprId e) const { return simplified(e, pool, budget); }
  // Structural on purpose: a zero factor only spares a row its update, and a
  // factor zero in disguise updates the row by a zero multiple, which changes
  // no value; decide_zero here would run a whole zero test at each of the n³
  // steps of the elimination, where the pivots alone need one.
  bool factor_is_zero(ExprId f) const { return zero_test(f, pool, ZeroStrength::Structural) == Truth::True; }
  void sub_product(ExprId& a, ExprId f, ExprId b, ExprId&) const { a = simplified_sub_product(a, f, b, pool, budget); }
};

}  // namespace quorvane
