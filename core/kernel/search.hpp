// Whether an expression holds a node of some kind: a walk (walk.hpp) that
// reads each distinct node at most once and stops at the first find.
//
// `decide(id, node)` answers for each node reached:
//   Found        this node is the one sought
//   Absent       neither this node nor anything below it
//   Look         look among all its children
//   LookInScope  look among its children but not at a bound variable
//                (the variable of a Forall, Exists or RootSum)
//   LookFirst    look at its first child only (the base of a power, the
//                argument of a one-argument call)
// An id the pool never issued is a ContractViolation. Answers are memoised by
// id for one search, or across searches in a map the caller keeps (which
// only a decide that answers each node the same way every time may share).
// Each node searched charges a unit to the budget given, or else to the
// thread's current one (walk.hpp).
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include "core/kernel/children.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

enum class SearchAnswer : uint8_t { Found, Absent, Look, LookInScope, LookFirst };

namespace search_detail {

template <class Decide>
class Search {
 public:
  using Result = bool;
  struct Frame {
    ChildCursor children;
    bool skip_binder;
    bool first_only;
  };

  Search(const ExprPool& pool, Decide& decide) : pool_(pool), decide_(decide) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.skip_binder = false;
    f.first_only = false;
    switch (decide_(key.id, n)) {
      case SearchAnswer::Found: return WalkStep<bool>::finish(true);
      case SearchAnswer::Absent: return WalkStep<bool>::finish(false);
      case SearchAnswer::Look: break;
      case SearchAnswer::LookInScope: f.skip_binder = true; break;
      case SearchAnswer::LookFirst: f.first_only = true; break;
    }
    f.children.start(n);
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& found) {
    if (found) return WalkStep<bool>::finish(true);
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.first_only && f.children.next > 0) return WalkStep<bool>::finish(false);
    while (!f.children.done()) {
      const bool skipped = f.skip_binder && f.children.role() == ChildRole::Binder;
      const ExprId child = f.children.take();
      if (!skipped) return WalkStep<bool>::visit(child);
    }
    return WalkStep<bool>::finish(false);
  }

  const ExprPool& pool_;
  Decide& decide_;
};

}  // namespace search_detail

template <class Decide>
bool search_dag(const ExprPool& pool, ExprId root, Decide&& decide, std::unordered_map<ExprId, bool>& answers,
                Budget* budget = nullptr) {
  IdMemo<bool> memo(answers);
  search_detail::Search<std::remove_reference_t<Decide>> search(pool, decide);
  return walk(search, memo, WalkKey{root}, budget);
}

template <class Decide>
bool search_dag(const ExprPool& pool, ExprId root, Decide&& decide) {
  std::unordered_map<ExprId, bool> answers;
  return search_dag(pool, root, decide, answers);
}

// A pre-order visit of the powers and calls that e's sums and products hold
// (the radicals of an expression, say): sums and products are entered, every
// other kind is not, and a power or call is entered as its visitor answers
// (LookFirst: a power's base, or a call's one argument; Absent: nothing).
template <class OnPow, class OnCall>
void visit_powers_and_calls(const ExprPool& pool, ExprId e, OnPow&& on_pow, OnCall&& on_call) {
  (void)search_dag(pool, e, [&](ExprId id, const ExprNode& n) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
        return SearchAnswer::Look;
      case NodeKind::Pow:
        return on_pow(id, n.as<PowNode>());
      case NodeKind::Func:
        return on_call(id, n.as<FuncNode>());
      default:
        return SearchAnswer::Absent;
    }
  });
}

}  // namespace quorvane
