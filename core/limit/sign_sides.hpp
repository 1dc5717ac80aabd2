// Limits through calls written without themselves on each side of a finite
// point: a call that is its argument times its sign, or its sign alone (abs,
// sign: the table's sign_side_form), by the sign its argument keeps on the
// side (abs(x)/x is x/x from above and −x/x from below); a step function
// (floor, ceil, round: the table's step_side_value) at a step its argument
// tends to, by the side of the step the argument lies on (floor(x) at 0 is 0
// from above, −1 from below), and at a value off its steps by that value
// (floor(x) at −11/24 is −1 on both sides).
//
// Contract:
// - limit_at_sign_changes looks at every such call of an argument in the
//   variable that is real near the point (core/zero_test/near_point.hpp),
//   in the expression with each min and max whose arguments are continuous
//   at the point, with values there in a strict order, written first as the
//   argument it picks (floor(max(x, 5)) at 0 is floor(5)); a
//   step function only where its argument is continuous at the point with
//   a rational value there: at a step by its side, elsewhere by the table's
//   exact value there (step functions have no derivative for L'Hôpital's
//   rule to take). The sign on a side of the
//   argument (of a step function's argument minus its step) is its sign at
//   the point where it is continuous there and that sign is proven nonzero;
//   where it jumps at the point, the sign of its one-sided limit there
//   (sign(floor(x) + 1/2) from below is −1), when that limit is proven
//   nonzero; else the sign of its leading term on that side
//   (sign_beside_point). A call (abs, sign, a step function) whose sign on
//   a side is not found so but whose argument holds a call that jumps (a
//   step function, sign) written here is read one level deeper, from what
//   that writing gives (sign(floor(x)) from above is sign(0)). The
//   expression with each call written for the side, the nodes the writing
//   rebuilt folded (0 + a is a, min(−4, 0) is −4), is taken one level
//   deeper; a two-sided limit whose sides write it differently takes both
//   one-sided limits and refuses (TwoSidedPole) where they are proven to
//   differ (two_sided_from_sides).
// - No result (nullopt) where no call has such an argument. NoRule naming
//   the argument where its sign on a side asked for is not proven (abs(a·x)
//   for a real a): these calls have no derivative where it changes, and no
//   later step could take them apart. Its advice is a one-sided limit only
//   from a side whose sign is known.
#pragma once

#include <optional>

#include "core/limit/limit.hpp"

namespace quorvane {

std::optional<ExprId> limit_at_sign_changes(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                            LimitDirection dir, uint32_t depth, Budget* budget);

}  // namespace quorvane
