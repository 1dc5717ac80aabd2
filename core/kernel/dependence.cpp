/*
 * Answers whether a node reaches x outside a binder that hides it, by giving search_dag a verdict
 * per node: found, absent or look further. A Dependence object serves one x and keeps its answers
 * between calls, while free_of builds a new one for each question. free_symbols collects first and
 * filters only if a binder is present.
 */
#include "core/kernel/dependence.hpp"

#include <algorithm>
#include <set>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/search.hpp"

namespace quorvane {

Dependence::Dependence(const ExprPool& pool, ExprId x, Budget* budget) : pool_(pool), x_(x), budget_(budget) {
  if (pool.kind(x) != NodeKind::Symbol) {
    std::set<ExprId> symbols;
    collect_symbols(pool, x, symbols);
    // The set iterates in ascending order, which the binary search in binds_into_x relies on.
    x_symbols_.assign(symbols.begin(), symbols.end());
  }
}

bool Dependence::binds_into_x(ExprId bound) const {
  return bound == x_ || std::binary_search(x_symbols_.begin(), x_symbols_.end(), bound);
}

bool Dependence::depends(ExprId e) {
  return search_dag(
      pool_, e,
      [&](ExprId id, const ExprNode& n) {
        if (id == x_) return SearchAnswer::Found;
        // Everything inside a node was interned before it.
        if (id < x_) return SearchAnswer::Absent;
        const ChildList kids(n);
        // Tested after id == x_, so a binder node that is itself x still counts as found.
        if (kids.binder_index() != ChildList::npos && binds_into_x(kids[kids.binder_index()])) {
          return SearchAnswer::Absent;
        }
        return SearchAnswer::LookInScope;
      },
      answers_, budget_);
}

bool free_of(const ExprPool& pool, ExprId e, ExprId x, Budget* budget) {
  return Dependence(pool, x, budget).free_of(e);
}

std::set<ExprId> free_symbols(const ExprPool& pool, ExprId e, Budget* budget) {
  std::set<ExprId> symbols;
  collect_symbols(pool, e, symbols);
  const bool binds = search_dag(pool, e, [](ExprId, const ExprNode& n) {
    return ChildList(n).binder_index() != ChildList::npos ? SearchAnswer::Found : SearchAnswer::Look;
  });
  if (!binds) return symbols;
  std::erase_if(symbols, [&](ExprId s) { return free_of(pool, e, s, budget); });
  return symbols;
}

}  // namespace quorvane
