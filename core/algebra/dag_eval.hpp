// Bottom-up evaluation of an expression DAG, each distinct node once.
//
// Contract: `children(id, out)` appends the sub-expressions whose values the
// node's value needs (duplicates allowed); `combine(id, values)` makes the
// node's value from theirs, in the order listed. It is a walk of the kernel
// (core/kernel/walk.hpp): nothing recurses, and every child is combined
// before its parents. A child's value is released once its last parent has
// read it. Exceptions from the callbacks leave the walk with nothing to undo.
#pragma once

#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/walk.hpp"

namespace quorvane {

namespace dag_eval_detail {

// Counts each node's parent references; the count is also the memo (a node
// is entered when its first reference is seen).
template <class Children>
struct Counter {
  using Result = Unit;
  struct Frame {
    std::vector<ExprId> kids;
    size_t next;
  };
  Children& children;
  std::unordered_map<ExprId, uint32_t>& uses;

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    f.kids.clear();
    f.next = 0;
    children(key.id, f.kids);
    return resume(f, unit);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) {
    while (f.next < f.kids.size()) {
      const ExprId c = f.kids[f.next++];
      if (uses[c]++ == 0) return WalkStep<Unit>::visit(c);
    }
    return WalkStep<Unit>::finish({});
  }
  Unit unit;
};

template <class Value, class Children, class Combine>
struct Evaluator {
  using Result = std::optional<Value>;  // emptied once its last parent has read it
  struct Frame {
    ExprId id;
    std::vector<ExprId> kids;
    std::vector<Result*> slots;
    std::vector<const Value*> values;
  };
  Children& children;
  Combine& combine;
  std::unordered_map<ExprId, uint32_t>& uses;

  WalkStep<Result> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.kids.clear();
    f.slots.clear();
    children(key.id, f.kids);
    return advance(f);
  }
  WalkStep<Result> resume(Frame& f, Result& child) {
    f.slots.push_back(&child);
    return advance(f);
  }
  WalkStep<Result> advance(Frame& f) {
    if (f.slots.size() < f.kids.size()) return WalkStep<Result>::visit(f.kids[f.slots.size()]);
    f.values.clear();
    for (const Result* s : f.slots) f.values.push_back(&**s);
    Value v = combine(f.id, f.values);
    for (size_t i = 0; i < f.kids.size(); ++i) {
      if (--uses[f.kids[i]] == 0) f.slots[i]->reset();
    }
    return WalkStep<Result>::finish(Result(std::move(v)));
  }
};

}  // namespace dag_eval_detail

template <class Value, class Children, class Combine>
Value dag_evaluate(ExprId root, Children&& children, Combine&& combine) {
  std::unordered_map<ExprId, uint32_t> uses;
  {
    dag_eval_detail::Counter<std::remove_reference_t<Children>> counter{children, uses, {}};
    NoMemo<Unit> memo;
    walk(counter, memo, WalkKey{root});
  }
  std::unordered_map<ExprId, std::optional<Value>> values;
  IdMemo<std::optional<Value>> memo(values);
  dag_eval_detail::Evaluator<Value, std::remove_reference_t<Children>, std::remove_reference_t<Combine>> evaluator{
      children, combine, uses};
  return std::move(*walk(evaluator, memo, WalkKey{root}));
}

// The values of several roots, each distinct node evaluated once across all
// of them (the roots share their sub-expressions: the entries of a matrix).
template <class Value, class Children, class Combine>
std::vector<Value> dag_evaluate_all(const std::vector<ExprId>& roots, Children&& children, Combine&& combine) {
  std::unordered_map<ExprId, uint32_t> uses;
  {
    dag_eval_detail::Counter<std::remove_reference_t<Children>> counter{children, uses, {}};
    NoMemo<Unit> memo;
    // A root holds one use of its own, so its value outlives its parents.
    for (ExprId r : roots) {
      if (uses[r]++ == 0) walk(counter, memo, WalkKey{r});
    }
  }
  std::unordered_map<ExprId, std::optional<Value>> values;
  IdMemo<std::optional<Value>> memo(values);
  dag_eval_detail::Evaluator<Value, std::remove_reference_t<Children>, std::remove_reference_t<Combine>> evaluator{
      children, combine, uses};
  std::vector<Value> out;
  out.reserve(roots.size());
  for (ExprId r : roots) out.push_back(*walk(evaluator, memo, WalkKey{r}));
  return out;
}

}  // namespace quorvane
