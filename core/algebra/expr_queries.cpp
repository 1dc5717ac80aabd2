#include "core/algebra/expr_queries.hpp"

#include "core/kernel/children.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/walk.hpp"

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

namespace {

// Whether each node reached holds the target: a post-order walk that reads
// every child at or above the target (none below can hold it), so that every
// node of the expression gets its answer.
class DependenceScan {
 public:
  using Result = bool;
  struct Frame {
    ChildCursor children;
    bool hit;
  };

  DependenceScan(const ExprPool& pool, ExprId target) : pool_(pool), target_(target) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    if (key.id == target_) return WalkStep<bool>::finish(true);
    f.children.start(pool_.node(key.id));
    f.hit = false;
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& child) {
    f.hit = f.hit || child;
    return advance(f);
  }

 private:
  WalkStep<bool> advance(Frame& f) const {
    while (!f.children.done()) {
      const ExprId c = f.children.take();
      if (c >= target_) return WalkStep<bool>::visit(c);
    }
    return WalkStep<bool>::finish(f.hit);
  }

  const ExprPool& pool_;
  ExprId target_;
};

}  // namespace

DependenceMap::DependenceMap(const ExprPool& pool, ExprId root, ExprId target) : target_(target) {
  (void)pool.node(target);
  (void)pool.node(root);
  if (root <= target) return;
  IdMemo<bool> memo(above_);
  DependenceScan scan(pool, target);
  walk(scan, memo, WalkKey{root});
}

bool DependenceMap::contains(ExprId id) const {
  if (id == target_) return true;
  if (id < target_) return false;
  auto it = above_.find(id);
  if (it == above_.end()) contract_fail("DependenceMap: node outside the expression");
  return it->second;
}

}  // namespace quorvane
