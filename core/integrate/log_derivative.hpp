// The log-derivative rule: ∫ θ^n·θ′ dx for θ = log(u), the one generator of
// the integrand, is θ^(n+1)/(n+1), or log(θ) for n = −1.
//
// Contract: applies when the integrand's tower (core/risch/tower.hpp) is one
// Log level θ = log(u) and the integrand is θ, θ^n (n ≠ 0 an Integer fitting
// 64 bits) or a product of powers of θ adding up to n ≠ 0 times a rest r
// with r = u′/u as rational functions of x (compared by cross-multiplication,
// over Q). The answer is log(θ) for n = −1, else Mul[1/(n+1), θ^(n+1)],
// unsimplified. Absent when it does not apply: another shape, a rest or u
// that is no rational function over Q, a derivative that fails (DiffError).
// A budget, when given, reaches the derivative and the conversions.
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<ExprId> log_derivative_rule(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
