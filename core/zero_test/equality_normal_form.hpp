// The normal form in which the zero test (and the eigen code, for the two
// sides of M·P = P·D) compares expressions: powers of square roots folded
// (sqrt(x)² = x, which the default rules leave standing, sqrt(−1)² = −1
// among them), then expansion and simplification to a fixpoint.
//
// Contract: both read and intern in the pool; neither fails. The iteration
// count is capped, so the form is one the simplifier reaches, not a
// canonical one: equal ids prove equality, different ids do not prove the
// contrary.
#pragma once

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Iterations of expansion and simplification before the form is taken as it is.
inline constexpr int kEqualityNormalFormIterations = 12;

// Rebuilds sums, products and powers bottom-up with every sqrt(x)^n, n ≥ 2
// an Integer, replaced by x^(n/2) (times sqrt(x) for odd n); other nodes
// (calls included) stay as they are.
ExprId fold_square_root_powers(ExprId id, ExprPool& pool);

// Rounds of x ← simplify(simplify_expanded(fold_square_root_powers(x)))
// until a round leaves x unchanged or the iterations run out.
ExprId equality_normal_form(ExprId id, ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
