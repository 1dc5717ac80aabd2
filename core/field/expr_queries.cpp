#include "core/field/expr_queries.hpp"

#include "core/kernel/search.hpp"

namespace quorvane {

bool contains_subexpr(const ExprPool& pool, ExprId e, ExprId target) {
  (void)pool.node(target);  // refuse an id the pool never issued
  // A node's children are interned before it, so everything inside a node
  // has a smaller id, and only nodes with ids above the target can hold it.
  return search_dag(pool, e, [&](ExprId id, const ExprNode&) {
    if (id == target) return SearchAnswer::Found;
    return id < target ? SearchAnswer::Absent : SearchAnswer::Look;
  });
}

bool free_of(const ExprPool& pool, ExprId e, ExprId var) { return !contains_subexpr(pool, e, var); }

}  // namespace quorvane
