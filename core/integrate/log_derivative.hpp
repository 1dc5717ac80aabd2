// The log-derivative rule: ∫ c·θ^n·θ′ dx for θ = log(u) and c constant is
// c·θ^(n+1)/(n+1), or c·log(θ) for n = −1.
//
// Contract: the integrand is read as a Laurent polynomial Σ a_k·θ^k
// (laurent_in_theta, core/risch/theta_terms.hpp) over each outermost Log
// level θ = log(u) of its tower in turn (outermost_log_levels); the rule
// applies when no a_0 is left and every a_k is c_k·u′/u with c_k constant:
// its factors free of x times a rational number (rational_multiple: exact
// for rational functions of x, else when the simplifier reduces the ratio to
// a rational). u is any expression diff can differentiate. The answer is
// Σ c_k·θ^(k+1)/(k+1), with c_k·log(θ) for k = −1, unsimplified. Absent when
// no level fits. A budget, when given, reaches the derivative, the
// decomposition and the conversions.
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::optional<ExprId> log_derivative_rule(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
