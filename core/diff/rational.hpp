// The exact value of a numeric exponent and the power rule built on it, for
// the three differentiations (rational_to_expr, its way back to a node, is the
// field layer's: core/algebra/expr_qpoly.hpp).
#pragma once

#include <optional>

#include "core/base/bignum.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// d(b^q) for a numeric exponent q, given db. When db commutes with b (either
// is commutative) this is q·b^(q−1)·db. Otherwise it is the product rule over
// the |q| copies of b: Σ_k b^k·db·b^(q−1−k) for q ≥ 2, and for q ≤ −1, with
// d(b^−1) = −b^−1·db·b^−1, Σ_k −b^−(k+1)·db·b^−(|q|−k). Absent when no such
// sum exists (q not an integer) or it would exceed kMaxExpandedPower terms.
inline constexpr int64_t kMaxExpandedPower = 4096;
std::optional<ExprId> power_derivative(ExprPool& pool, ExprId base, const BigRat& q, ExprId db);

// The commutative rules answer only commutative questions: a non-commutative
// variable (d(A²)/dA is H ↦ AH + HA, no expression) and a function of a
// non-commutative argument that holds the variable (d exp(B + xA)/dx is not
// exp(B + xA)·A) are DiffError NonCommutative.
void require_commutative_variable(const ExprPool& pool, ExprId var);
void require_commutative_arguments(const ExprPool& pool, const FuncNode& call, ExprId var);

}  // namespace quorvane
