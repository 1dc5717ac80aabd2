// The one traversal of expressions: iterative, post-order over the DAG, with a
// memo by key and an optional work budget.
//
// Contract:
// - The walk asks a visitor for one node's result. The visitor's enter() is
//   called when a node is first reached and resume() after each child result
//   it asked for; each answers with the next child it needs or with the
//   node's result. So a visitor acts before, between and after its children
//   (printers write text there), asks only for the children it needs and in
//   the order it needs them, and can stop early (And, Or, Piecewise, a failed
//   match, an absent operand).
// - A node is asked for under a key: its id plus a 32-bit tag the visitor
//   gives meaning to (a binder context, an evaluation mode, the subject a
//   pattern node is matched against; 0 when unused). A memo keeps results by
//   key; a key it holds is answered at once, without entering the node again.
//   A memo that keeps nothing makes a tree walk (every occurrence entered).
// - The memo owns the results. With IdMemo and KeyMemo a result stays at its
//   address for the memo's life, so a frame may keep pointers to its
//   children's results; with FlatIdMemo and NoMemo it stays there only
//   until the next node finishes.
// - Nothing recurses: frames live in a stack of blocks (chunked_stack.hpp,
//   never moved), reused from node to node so their buffers are allocated
//   once per depth, and depth is bounded only by memory.
// - Every node finished charges one unit to the budget, when one is given.
// - An exception from the visitor or the budget leaves the walk; the walk
//   holds nothing that needs undoing.
//
// A visitor provides
//   using Result = ...;  // the value of one node
//   using Frame = ...;   // per-node state, default-constructible, reused
//   WalkStep<Result> enter(Frame&, WalkKey);
//   WalkStep<Result> resume(Frame&, Result& child);  // may move from child
//                                                    // when no one reads it again
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/base/budget.hpp"
#include "core/kernel/chunked_stack.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

struct WalkKey {
  ExprId id;
  uint32_t tag;

  WalkKey() = default;  // trivial: a block of frames costs no clearing
  constexpr WalkKey(ExprId node, uint32_t key_tag = 0) noexcept : id(node), tag(key_tag) {}  // NOLINT: implicit

  uint64_t packed() const noexcept { return (uint64_t(tag) << 32) | id; }
  static WalkKey unpacked(uint64_t bits) noexcept { return WalkKey(ExprId(bits), uint32_t(bits >> 32)); }
};

// What a frame does next: ask for a child, or finish with the node's result.
template <class Result>
struct WalkStep {
  std::optional<Result> result;  // set: the frame is finished
  // Otherwise the child to evaluate next, as WalkKey::packed(): one 64-bit
  // store here and one load in the walk (two 32-bit stores read back as one
  // word would stall the load on every node).
  uint64_t child = 0;

  WalkKey child_key() const noexcept { return WalkKey::unpacked(child); }

  static WalkStep visit(WalkKey key) { return WalkStep{std::nullopt, key.packed()}; }
  static WalkStep visit(ExprId id, uint32_t tag = 0) { return WalkStep{std::nullopt, WalkKey(id, tag).packed()}; }
  static WalkStep finish(Result r) { return WalkStep{std::optional<Result>(std::move(r)), 0}; }
};

// The result of a visitor that only acts (printers, collectors).
struct Unit {};

// Keeps nothing: every request enters the node again.
template <class Result>
class NoMemo {
 public:
  Result* find(WalkKey) noexcept { return nullptr; }
  Result& store(WalkKey, Result&& r) {
    last_ = std::move(r);
    return *last_;
  }

 private:
  std::optional<Result> last_;
};

// Memo by node id over a map the caller owns (the tag must be unused).
template <class Result>
class IdMemo {
 public:
  using Map = std::unordered_map<ExprId, Result>;
  explicit IdMemo(Map& map) noexcept : map_(map) {}

  Result* find(WalkKey key) {
    auto it = map_.find(key.id);
    return it == map_.end() ? nullptr : &it->second;
  }
  Result& store(WalkKey key, Result&& r) { return map_.insert_or_assign(key.id, std::move(r)).first->second; }

 private:
  Map& map_;
};

// Memo by node id over a flat map the caller owns (the tag must be unused):
// no allocation per node, but a result moves when the map grows, so only for
// visitors that copy a child's result in resume() and keep no pointer to it.
template <class Result>
class FlatIdMemo {
 public:
  using Map = IdMap<Result>;
  explicit FlatIdMemo(Map& map) noexcept : map_(map) {}

  Result* find(WalkKey key) noexcept { return map_.find(key.id); }
  Result& store(WalkKey key, Result&& r) { return map_.insert_or_assign(key.id, std::move(r)); }

 private:
  Map& map_;
};

// Memo by node id and tag, owned.
template <class Result>
class KeyMemo {
 public:
  Result* find(WalkKey key) {
    auto it = map_.find(key.packed());
    return it == map_.end() ? nullptr : &it->second;
  }
  Result& store(WalkKey key, Result&& r) { return map_.insert_or_assign(key.packed(), std::move(r)).first->second; }
  size_t size() const noexcept { return map_.size(); }

 private:
  std::unordered_map<uint64_t, Result> map_;
};

// Walks from `root`; returns its result, which the memo holds (see above for
// how long).
template <class Visitor, class Memo>
typename Visitor::Result& walk(Visitor& visitor, Memo& memo, WalkKey root, Budget* budget = nullptr) {
  using Result = typename Visitor::Result;
  using Frame = typename Visitor::Frame;
  if (Result* hit = memo.find(root)) return *hit;
  struct Live {
    WalkKey key;
    Frame frame;
  };
  ChunkedStack<Live> stack;  // stack[0, depth) are live; the rest keep their buffers
  size_t depth = 0;
  Live* top = nullptr;  // stack[depth - 1]
  auto enter = [&](WalkKey key) {
    top = depth == stack.size() ? &stack.grow() : &stack[depth];
    ++depth;
    top->key = key;
    return visitor.enter(top->frame, key);
  };
  WalkStep<Result> step = enter(root);
  for (;;) {
    if (step.result.has_value()) {
      charge(budget);
      Result& done = memo.store(top->key, std::move(*step.result));
      if (--depth == 0) return done;
      top = &stack[depth - 1];
      step = visitor.resume(top->frame, done);
      continue;
    }
    const WalkKey child = step.child_key();
    if (Result* hit = memo.find(child)) {
      step = visitor.resume(top->frame, *hit);
      continue;
    }
    step = enter(child);
  }
}

}  // namespace quorvane
