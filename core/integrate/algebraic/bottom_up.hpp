// One bottom-up pass over an expression DAG for the algebraic integrators:
// each distinct node's result computed once from its children's, on an
// explicit stack (nesting costs no call depth), a budget unit per node.
//
// children(id) names the nodes whose results id needs (empty for a leaf);
// combine(id, results) gets them in that order and gives id's result. The
// results are kept for the whole pass.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

template <class R, class Children, class Combine>
R bottom_up(ExprId root, Children&& children, Combine&& combine, Budget* budget) {
  std::unordered_map<ExprId, R> memo;
  struct Frame {
    ExprId id;
    std::vector<ExprId> kids;
    bool expanded;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{root, {}, false});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (memo.count(top.id) != 0) {
      stack.pop_back();
      continue;
    }
    if (!top.expanded) {
      top.kids = children(top.id);
      top.expanded = true;
      std::vector<ExprId> pending;
      for (ExprId c : top.kids) {
        if (memo.count(c) == 0) pending.push_back(c);
      }
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) stack.push_back(Frame{*it, {}, false});
      continue;
    }
    charge(budget);
    std::vector<const R*> results;
    results.reserve(top.kids.size());
    for (ExprId c : top.kids) results.push_back(&memo.at(c));
    const ExprId id = top.id;
    R r = combine(id, results);
    stack.pop_back();
    memo.emplace(id, std::move(r));
  }
  return std::move(memo.at(root));
}

// The radical nodes of e, each distinct node once, in the order the pass
// finishes them: sums, products and the bases of powers are searched, a node
// is_radical(id) accepts is taken whole (not entered), nothing else is
// entered.
template <class IsRadical>
std::vector<ExprId> radical_nodes(const ExprPool& pool, ExprId e, IsRadical&& is_radical, Budget* budget) {
  std::vector<ExprId> found;
  bottom_up<int>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (is_radical(id)) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        if (const auto* p = node.get_if<PowNode>()) return {p->base};
        return {};
      },
      [&](ExprId id, const std::vector<const int*>&) {
        if (is_radical(id)) found.push_back(id);
        return 0;
      },
      budget);
  return found;
}

}  // namespace quorvane
