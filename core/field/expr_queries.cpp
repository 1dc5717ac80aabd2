#include "core/field/expr_queries.hpp"

#include <unordered_set>
#include <vector>

namespace quorvane {

bool contains_subexpr(const ExprPool& pool, ExprId e, ExprId target) {
  (void)pool.node(target);  // refuse an id the pool never issued
  if (e == target) return true;
  // A node's children are interned before it, so everything inside e has an
  // id below e's, and only nodes with ids above target can hold it.
  if (e < target) {
    (void)pool.node(e);
    return false;
  }
  std::unordered_set<ExprId> seen{e};
  std::vector<ExprId> stack{e};
  bool found = false;
  while (!stack.empty() && !found) {
    const ExprId id = stack.back();
    stack.pop_back();
    pool.node(id).for_each_child([&](ExprId c) {
      if (found || c < target) return;
      if (c == target) {
        found = true;
      } else if (seen.insert(c).second) {
        stack.push_back(c);
      }
    });
  }
  return found;
}

bool free_of(const ExprPool& pool, ExprId e, ExprId var) { return !contains_subexpr(pool, e, var); }

}  // namespace quorvane
