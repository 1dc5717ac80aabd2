// A bottom-up pass over an expression DAG in the children/combine form the
// algebraic integrators use, run by the kernel's walk (core/kernel/walk.hpp):
// each distinct node's result computed once from its children's, no call
// depth per level of nesting, a budget unit per node.
//
// children(id) names the nodes whose results id needs (empty for a leaf);
// combine(id, results) gets them in that order and gives id's result. The
// results are kept for the whole pass.
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace bottom_up_detail {

template <class R, class Children, class Combine>
struct Visitor {
  using Result = R;
  struct Frame {
    ExprId id{};
    std::vector<ExprId> kids;
    std::vector<const R*> results;  // IdMemo keeps every result at its address
    size_t next = 0;
  };
  Children& children;
  Combine& combine;

  WalkStep<R> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.kids = children(key.id);
    f.results.clear();
    f.next = 0;
    return step(f);
  }
  WalkStep<R> resume(Frame& f, R& child) {
    f.results.push_back(&child);
    return step(f);
  }
  WalkStep<R> step(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<R>::visit(f.kids[f.next++]);
    return WalkStep<R>::finish(combine(f.id, f.results));
  }
};

}  // namespace bottom_up_detail

template <class R, class Children, class Combine>
R bottom_up(ExprId root, Children&& children, Combine&& combine, Budget* budget) {
  using V = bottom_up_detail::Visitor<R, std::remove_reference_t<Children>, std::remove_reference_t<Combine>>;
  V visitor{children, combine};
  typename IdMemo<R>::Map map;
  IdMemo<R> memo(map);
  return std::move(walk(visitor, memo, WalkKey(root), budget));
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
