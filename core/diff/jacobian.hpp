// The Jacobian matrix of a list of expressions.
//
// Contract: entry (i, j), stored row-major, is the value of diff(functions[i],
// vars[j]) (its log discarded). The first DiffError in row-major order ends
// the call. Shared sub-expressions of the functions are interned once in the
// pool, so the entries share them too. The Budget, when given, is charged by
// every entry's walk and simplification.
#pragma once

#include <span>
#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::vector<ExprId> jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                             Budget* budget = nullptr);

}  // namespace quorvane
