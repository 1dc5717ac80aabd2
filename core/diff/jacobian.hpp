// The Jacobian matrix of a list of expressions.
//
// Contract: entry (i, j), stored row-major, is the value of diff(functions[i],
// vars[j]) (its log discarded). The first DiffError in row-major order ends
// the call. Shared sub-expressions of the functions are interned once in the
// pool, so the entries share them too. The Budget, when given, is charged by
// every entry's walk and simplification.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/diff/diff_error.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

std::vector<ExprId> jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                             Budget* budget = nullptr);

// The Jacobian of a large sparse system: entry (i, j) is derived only where
// functions[i] contains vars[j] (every node kind searched), so the work is
// the number of (function, variable) occurrences, not rows times columns.
// Entries that are absent, or whose derivative is the Integer 0, are zero and
// not listed. A function free of a variable is never derived by it, so a
// function it cannot derive (abs(p) by x) fails only for the variables it
// holds; the first DiffError in row-major order ends the call. Unsimplified
// entries are the derivatives as the walk builds them (derive_unsimplified),
// for a caller that simplifies what it makes of them once; every function
// that holds a variable then has an entry for it.
enum class JacobianEntries : uint8_t { Simplified, Unsimplified };
struct SparseJacobian {
  size_t rows = 0;
  size_t cols = 0;
  // Per row, the nonzero entries as (column, value), columns ascending.
  std::vector<std::vector<std::pair<size_t, ExprId>>> row_entries;
};
SparseJacobian sparse_jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                               Budget* budget = nullptr, JacobianEntries form = JacobianEntries::Simplified);

}  // namespace quorvane
