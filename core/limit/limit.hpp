// Limits of expressions as one variable approaches a point: from above, from
// below or from both sides, at a finite point or at plus or minus infinity.
//
// Contract:
// - compute_limit(expr, var, point, dir) is the limit as a simplified,
//   tidied id of the pool; var is a symbol (the binding refuses any other
//   node), compared by id.
//   Plus infinity is the pool's "∞" symbol (Domain Positive or Real), minus
//   infinity the Mul of −1 and it; every other point is finite.
// - An expression without a value wherever its symbols are (undefined_at,
//   core/zero_test/undefined_at.hpp: log(0) + x) has no limit: NoRule. A
//   constant the recursion meets, or a value it would substitute, that is
//   not proven to have one is no answer either.
// - The work is limit_rec, a recursion with a depth (at most 48 levels
//   below the entry, RefinementDepth past them) over these steps in order:
//   constants, exp and log of the variable itself, at plus infinity the
//   leading term read off the nodes, then the Gruntz algorithm and a change
//   of variable (gruntz.hpp, strategies.hpp), the Gruntz algorithm first
//   only where an exponential grows (holds_exponentials_to_rank), at minus
//   infinity the same steps after x → −x,
//   direct substitution at a finite point, and the finite strategies
//   (x·log x, L'Hôpital, series; the series before L'Hôpital at t = 0 after
//   the change of variable, ZeroOverZero::SeriesFirst). A two-sided limit is
//   never assembled from two one-sided ones.
// - Outcomes: a step answers with a value, with no result (std::nullopt: the
//   driver goes on) or by throwing LimitError; errors of deeper levels pass
//   through unchanged. Series failures met inside are no result.
// - Caps: a point of degree above kMaxPointDegree in its symbols as written
//   (series.hpp) is LimitError::TooLarge before anything else, and so is an
//   expansion the series strategy needs that passes a cap of series (its
//   number of terms or of irrational constants): the cap is named, not
//   "no rule".
// - The budget, when given, is charged by every simplification and
//   expansion, so Ctrl-C stops a long limit. Nothing is cached between
//   calls; new nodes stay in the pool.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/limit/predicates.hpp"

namespace quorvane {

enum class LimitDirection : uint8_t { TwoSided = 0, Plus = 1, Minus = 2 };

inline constexpr uint32_t kMaxLimitDepth = 48;

ExprId compute_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                     Budget* budget = nullptr);
// A limit taken while computing another (the Gruntz algorithm's limits of
// the exponents it compares): limit_rec from depth 0 and its value tidied,
// without the entry's checks of the point and of the expression's value,
// which the outer limit made.
ExprId inner_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, Budget* budget);
// Which finite strategy a 0/0 form takes first: L'Hôpital's rule, or the
// series (at t = 0 after the change of variable at infinity, where the
// quotient is often a nest of calls over t^k: strategies.cpp).
enum class ZeroOverZero : uint8_t { LHopitalFirst, SeriesFirst };
ExprId limit_rec(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, uint32_t depth,
                 Budget* budget, ZeroOverZero first = ZeroOverZero::LHopitalFirst);

}  // namespace quorvane
