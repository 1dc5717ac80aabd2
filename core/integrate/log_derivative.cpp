/*
 * Finds antiderivatives of sums whose coefficients are constant multiples of one logarithm's
 * derivative. Each outermost log level is tried in turn, and the first at which every term fits
 * supplies the answer; a misfit at one level leaves nothing behind for the next.
 */
#include "core/integrate/log_derivative.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/integrate/risch/log_case.hpp"
#include "core/integrate/risch/tower_integrate.hpp"
#include "core/kernel/queries.hpp"
#include "core/risch/theta_terms.hpp"

namespace quorvane {

namespace {

// f = Σ a_k·θ^k (k ≠ 0) with every a_k = c_k·θ′, c_k constant, for one
// level θ = log(u): Σ c_k·θ^(k+1)/(k+1), c_k·log(θ) for k = −1.
std::optional<ExprId> log_derivative_over(ExprPool& pool, ExprId f, const TowerLevel& level, ExprId x,
                                          Budget* budget) {
  const std::optional<LaurentTerms> terms = laurent_in_theta(pool, f, level.theta, budget);
  if (!terms || terms->empty() || terms->count(0) != 0) return std::nullopt;
  std::vector<ExprId> parts;
  for (const auto& [k, a] : *terms) {
    // Guards the k + 1 below, which would overflow.
    if (k == INT64_MAX) return std::nullopt;
    const auto [flag, m] = log_derivative_multiple(pool, a, level.argument, x, budget);
    // One coefficient that does not fit rejects the whole level, and the parts built so far are
    // dropped.
    if (!flag) return std::nullopt;
    // For log(x)^2/x, k = 2 and m = 1, giving 1/3·log(x)^3; k = −1 must branch off, as 1/(k + 1)
    // would divide by zero.
    const ExprId coefficient =
        k == -1 ? m : mul_unless_one(pool, rational_to_expr(pool, BigRat(BigInt(1), BigInt(k + 1))), m);
    const ExprId power = k == -1 ? pool.func(FunctionHead::Log, {level.theta})
                                 : pool.pow(level.theta, pool.integer_i64(k + 1));
    parts.push_back(mul_unless_one(pool, coefficient, power));
  }
  return parts.size() == 1 ? parts[0] : pool.add(std::move(parts));
}

}  // namespace

std::optional<ExprId> log_derivative_rule(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  for (const TowerLevel& level : outermost_log_levels(pool, tower_levels(pool, f, x))) {
    if (std::optional<ExprId> v = log_derivative_over(pool, f, level, x, budget)) return v;
  }
  return std::nullopt;
}

}  // namespace quorvane
