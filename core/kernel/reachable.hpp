// The set of nodes reachable from a root.
//
// Contract: add_reachable enters the root and every node below it (the
// children ChildList gives, every role) into `seen`; a node already in `seen`
// is not entered again, nor is anything below it, so repeated calls on one set
// visit each node once in all. With enter_root_sum false a RootSum node is
// entered but not its operands. Iterative: depth costs heap, not native stack.
// An id the pool never issued is a ContractViolation.
#pragma once

#include <unordered_set>

#include "core/kernel/pool.hpp"

namespace quorvane {

void add_reachable(ExprId root, const ExprPool& pool, std::unordered_set<ExprId>& seen, bool enter_root_sum = true);

}  // namespace quorvane
