// Limits through calls that are their argument times its sign, or its sign
// alone (abs, sign: the table's sign_side_form), at a finite point: on each
// side the argument keeps one sign near the point, and the call is written
// without itself there (abs(x)/x is x/x from above and −x/x from below).
//
// Contract:
// - limit_at_sign_changes looks at every such call of an argument in the
//   variable that is real near the point (core/zero_test/near_point.hpp).
//   Its sign on a side is its sign at the point where that is proven
//   nonzero, else the sign of its leading term on that side
//   (sign_beside_point). The expression with each call written for the
//   side is taken one level deeper; a two-sided limit whose sides write it
//   differently takes both one-sided limits and refuses (TwoSidedPole) where
//   they differ.
// - No result (nullopt) where no call has such an argument. NoRule naming
//   the argument where its sign on a side asked for is not proven (abs(a·x)
//   for a real a): abs and sign have no derivative where it changes, and no
//   later step could take it apart.
#pragma once

#include <optional>

#include "core/limit/limit.hpp"

namespace quorvane {

std::optional<ExprId> limit_at_sign_changes(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                            LimitDirection dir, uint32_t depth, Budget* budget);

}  // namespace quorvane
