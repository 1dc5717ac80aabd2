// Whether substituting a finite point gives the limit there: every node of
// an expression in the variable continuous at the point.
//
// Contract:
// - continuous_at(e, var, point) is true only where every call and power of
//   e in the variable is continuous at the point, its value there read once
//   per distinct node (folded as tidy_value.hpp folds): no pole (log 0,
//   0^-k, Γ at a non-positive integer, tan where cos vanishes, a value
//   undefined_at does not prove defined), no jump (sign, floor, ceil, round
//   at their steps, atan2 on its cut), no branch it cannot read (a
//   Piecewise), no exponent or base that itself divides by zero ((1 + x)^(1/x)
//   at 0 is e, not 1). Powers whose base and exponent both vanish without a
//   pole are continuous (x^x → 1). Where a value's zero or sign is not
//   proven the node is not continuous: then e's value at the point is its
//   limit from either side.
// - The zero questions of all nodes are asked together (decide_zero_each);
//   signs by known_sign. Iterative, charged to the budget; interns the
//   values at the point.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

bool continuous_at(ExprPool& pool, ExprId e, ExprId var, ExprId point, Budget* budget);

}  // namespace quorvane
