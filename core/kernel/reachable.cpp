/*
 * Collects node ids depth first over an explicit stack, with the caller's set serving as both the
 * result and the visited mark.
 */
#include "core/kernel/reachable.hpp"

#include <vector>

#include "core/kernel/children.hpp"

namespace quorvane {

void add_reachable(ExprId root, const ExprPool& pool, std::unordered_set<ExprId>& seen, bool enter_root_sum) {
  std::vector<ExprId> pending;
  if (seen.insert(root).second) pending.push_back(root);
  while (!pending.empty()) {
    const ExprNode& n = pool.node(pending.back());
    pending.pop_back();
    if (!enter_root_sum && n.kind() == NodeKind::RootSum) continue;
    ChildList(n).for_each([&](ExprId c, ChildRole) {
      // Marking a child when it is pushed, not when it is popped, keeps a shared child from being
      // stacked twice.
      if (seen.insert(c).second) pending.push_back(c);
    });
  }
}

}  // namespace quorvane
