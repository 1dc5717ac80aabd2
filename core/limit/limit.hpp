// Limits of expressions as one variable approaches a point: from above, from
// below or from both sides, at a finite point or at plus or minus infinity.
//
// Contract:
// - compute_limit(expr, var, point, dir) is the limit as a simplified,
//   tidied id of the pool; var is compared by id, so any node may serve.
//   Plus infinity is the pool's "∞" symbol (Domain Positive or Real), minus
//   infinity the Mul of −1 and it; every other point is finite.
// - The work is limit_rec, a recursion with a depth (at most 48 levels
//   below the entry, RefinementDepth past them) over these steps in order:
//   constants, exp and log of the variable itself, the Gruntz algorithm and
//   then a change of variable at infinity (gruntz.hpp, strategies.hpp),
//   direct substitution at a finite point, and the finite strategies
//   (x·log x, L'Hôpital, series). A two-sided limit is never assembled from
//   two one-sided ones.
// - Outcomes: a step answers with a value, with no result (std::nullopt: the
//   driver goes on) or by throwing LimitError; errors of deeper levels pass
//   through unchanged. Series failures met inside are no result.
// - The budget, when given, is charged by every simplification and
//   expansion, so Ctrl-C stops a long limit. Nothing is cached between
//   calls; new nodes stay in the pool.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

enum class LimitDirection : uint8_t { TwoSided = 0, Plus = 1, Minus = 2 };

inline constexpr uint32_t kMaxLimitDepth = 48;

ExprId compute_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                     Budget* budget = nullptr);
ExprId limit_rec(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir, uint32_t depth,
                 Budget* budget);

// --- predicates and rewrites shared by the strategies and the Gruntz path ---
bool contains_var(const ExprPool& pool, ExprId e, ExprId x);
std::vector<ExprId> flatten_factors(const ExprPool& pool, ExprId e);
// (numerator, denominator): powers with a negative integer exponent go below.
std::pair<ExprId, ExprId> split_fraction(ExprPool& pool, ExprId e);
bool is_zero_simplified(ExprPool& pool, ExprId e, Budget* budget);
bool has_zero_division(ExprPool& pool, ExprId e, Budget* budget);
ExprId substitute_simplify(ExprPool& pool, ExprId e, ExprId x, ExprId v, Budget* budget);
ExprId quotient_simplify(ExprPool& pool, ExprId a, ExprId b, Budget* budget);
// +1, −1, or no sign. A symbol's domain gives its sign where it fixes one
// (Positive +1); sums and calls give none.
std::optional<int8_t> constant_sign(const ExprPool& pool, ExprId e);
// constant_sign, else the sign the domains of the symbols fix for the whole
// expression (exp(1), a^2 + 1 for a real a), else for a closed constant the
// sign of a ball that encloses it and excludes zero (log 2).
std::optional<int8_t> known_sign(ExprPool& pool, ExprId e);
// Evaluates sin, tan, sinh at zero to 0 and cos, cosh, exp at zero and 1^e
// to 1, bottom-up, and simplifies.
ExprId tidy_limit_value(ExprPool& pool, ExprId e, Budget* budget);
bool is_pos_infinity_point(const ExprPool& pool, ExprId e);
bool is_neg_infinity_point(const ExprPool& pool, ExprId e);
ExprId make_neg_infinity(ExprPool& pool);
ExprId simplified(ExprPool& pool, ExprId e, Budget* budget);

}  // namespace quorvane
