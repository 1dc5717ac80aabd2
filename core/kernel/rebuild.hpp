// "The same node with new children": the one rebuild every rewriting walk uses.
//
// Contract: `children` holds one id per child of `n` in ChildList order
// (core/kernel/children.hpp), binders and conditions included; `n` is the node
// stored at `id`. The result is interned through the pool's constructors, so
// an Add comes out sorted by id and a Mul sorted when every factor is
// commutative; every other list is kept as given. A node whose children did
// not change is `id` itself, unless the constructor would reorder it (an Add
// or commutative Mul interned unsorted), and an atom is always itself. New
// child ids must belong to the pool (ContractViolation otherwise); a wrong
// child count is a ContractViolation.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/kernel/children.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

ExprId rebuild(ExprPool& pool, ExprId id, const ExprNode& n, std::span<const ExprId> children);

// The frame of a walk that rebuilds nodes (core/kernel/walk.hpp): the node,
// its children and their new ids gathered so far, in ChildList order.
struct RebuildFrame {
  ExprId id = 0;
  const ExprNode* node = nullptr;
  ChildList kids;
  std::vector<ExprId> new_kids;

  // Starts on the node of `node_id`, keeping the buffer of new ids.
  void start(const ExprPool& pool, ExprId node_id) {
    id = node_id;
    node = &pool.node(node_id);
    kids = ChildList(*node);
    new_kids.clear();
    new_kids.reserve(kids.size());
  }
  // The next child to visit, or absent when every new id is in. `keep(i)`
  // answers, for child i, the id it keeps without a visit, or nothing to
  // have it visited.
  template <class Keep>
  std::optional<ExprId> next_child(Keep&& keep) {
    while (new_kids.size() < kids.size()) {
      const size_t i = new_kids.size();
      std::optional<ExprId> kept = keep(i);
      if (!kept) return kids[i];
      new_kids.push_back(*kept);
    }
    return std::nullopt;
  }
  ExprId rebuilt(ExprPool& pool) const { return rebuild(pool, id, *node, new_kids); }
};

// A visitor (core/kernel/walk.hpp) that rebuilds each node it enters from
// its children's results. Derived supplies enter(), finish_node(Frame&) (the
// node's result once every new id is in) and may override keep(f, i) (the
// id child i keeps without a visit; by default every child is visited) and
// child_tag(f) (the tag children are visited under; 0 by default).
template <class Derived, class FrameT = RebuildFrame>
class RebuildVisitor {
 public:
  using Result = ExprId;
  using Frame = FrameT;

  WalkStep<ExprId> resume(Frame& f, ExprId& child) {
    f.new_kids.push_back(child);
    return advance(f);
  }

  static std::optional<ExprId> keep(const Frame&, size_t) { return std::nullopt; }
  static uint32_t child_tag(const Frame&) { return 0; }

 protected:
  WalkStep<ExprId> advance(Frame& f) {
    Derived& d = static_cast<Derived&>(*this);
    if (auto child = f.next_child([&](size_t i) { return d.keep(f, i); })) {
      return WalkStep<ExprId>::visit(*child, d.child_tag(f));
    }
    return WalkStep<ExprId>::finish(d.finish_node(f));
  }
};

}  // namespace quorvane

namespace quorvane {

// A bottom-up rewrite as two functions, on the one walk: `replace(id)` gives
// the result of a node taken whole, without entering it (nothing: enter
// it); `finish(frame)` gives a node's result from frame.id, *frame.node and
// its children's results frame.new_kids (frame.rebuilt(pool) is the node
// with them). Each distinct node is finished once; no recursion on depth.
template <class Replace, class Finish>
ExprId rewrite_bottom_up(ExprPool& pool, ExprId root, Replace&& replace, Finish&& finish, Budget* budget) {
  class Visitor : public RebuildVisitor<Visitor> {
   public:
    Visitor(ExprPool& p, Replace& r, Finish& f) : pool_(p), replace_(r), finish_(f) {}
    WalkStep<ExprId> enter(RebuildFrame& f, WalkKey key) {
      if (std::optional<ExprId> whole = replace_(key.id)) return WalkStep<ExprId>::finish(*whole);
      f.start(pool_, key.id);
      return this->advance(f);
    }
    ExprId finish_node(RebuildFrame& f) { return finish_(f); }

   private:
    ExprPool& pool_;
    Replace& replace_;
    Finish& finish_;
  };
  Visitor visitor(pool, replace, finish);
  std::unordered_map<ExprId, ExprId> map;
  IdMemo<ExprId> memo(map);
  return walk(visitor, memo, WalkKey{root}, budget);
}

}  // namespace quorvane
