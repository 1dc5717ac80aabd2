/*
 * Builds tables of derivatives by differentiating one function by one variable at a time, in
 * row-major order. The dense form derives every pair, while the sparse form first works out which
 * columns each row touches and derives just those.
 */
#include "core/diff/jacobian.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/diff/diff.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

std::vector<ExprId> jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                             Budget* budget) {
  std::vector<ExprId> entries;
  entries.reserve(functions.size() * vars.size());
  for (ExprId f : functions) {
    for (ExprId v : vars) entries.push_back(diff(f, v, pool, budget).value);
  }
  return entries;
}

SparseJacobian sparse_jacobian(std::span<const ExprId> functions, std::span<const ExprId> vars, ExprPool& pool,
                               Budget* budget, JacobianEntries form) {
  // Symbol variables are found through each function's symbol set; any other
  // variable node by a search of its own.
  std::unordered_map<ExprId, std::vector<size_t>> symbol_columns;
  std::vector<size_t> other_columns;
  for (size_t j = 0; j < vars.size(); ++j) {
    if (pool.kind(vars[j]) == NodeKind::Symbol) {
      // A repeated variable keeps all its columns: for vars {x, y, x}, x maps to 0 and 2, and each
      // gets its own entry.
      symbol_columns[vars[j]].push_back(j);
    } else {
      other_columns.push_back(j);
    }
  }
  SparseJacobian out;
  out.rows = functions.size();
  out.cols = vars.size();
  out.row_entries.resize(functions.size());
  const ExprId zero = pool.integer_i64(0);
  std::vector<size_t> columns;
  for (size_t i = 0; i < functions.size(); ++i) {
    const ExprId f = functions[i];
    columns.clear();
    for (ExprId s : free_symbols(pool, f, budget)) {
      auto it = symbol_columns.find(s);
      if (it != symbol_columns.end()) columns.insert(columns.end(), it->second.begin(), it->second.end());
    }
    for (size_t j : other_columns) {
      if (!free_of(pool, f, vars[j])) columns.push_back(j);
    }
    // Columns arrive in symbol-set order with the non-symbol ones last; sorting gives the
    // ascending order and makes the leftmost failure in a row the one reported.
    std::sort(columns.begin(), columns.end());
    for (size_t j : columns) {
      const ExprId d = form == JacobianEntries::Simplified ? diff(f, vars[j], pool, budget).value
                                                           : derive_unsimplified(f, vars[j], pool, budget);
      // The comparison is by id, so an unsimplified sum that would reduce to 0 is still listed.
      if (d != zero) out.row_entries[i].emplace_back(j, d);
    }
  }
  return out;
}

}  // namespace quorvane
