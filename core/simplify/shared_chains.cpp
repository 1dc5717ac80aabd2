/*
 * Finds operands whose flattening would copy long lists into several parents, and publishes a set
 * of them to the flattening rules through a thread-local pointer. One walk counts the parent edges
 * below all roots into a single table. If that table shows a shared operand of its parent's kind,
 * a second walk measures the longest run of such links, and the table is turned into the result
 * only when the run is long enough.
 */
#include "core/simplify/shared_chains.hpp"

#include <algorithm>

#include "core/kernel/children.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// Borrowed, not owned: the installed set must outlive its scope. Each thread starts with none.
constinit thread_local KeptOperands* current_kept = nullptr;

bool is_chain_kind(NodeKind k) { return k == NodeKind::Add || k == NodeKind::Mul; }

struct Parents {
  uint32_t count = 0;
  bool same_kind = false;  // some parent is a sum (product) as it is
};

// The parents of every sum and product below the roots; the count is also
// the memo (a node is entered at its first edge).
class CountParents {
 public:
  using Result = Unit;
  struct Frame {
    ChildList kids;
    NodeKind kind;
    size_t next;
  };

  CountParents(const ExprPool& pool, IdMap<Parents>& parents) : pool_(pool), parents_(parents) {}

  // Walks below a root not walked yet; a root counts as one parent of its own.
  void count_from(ExprId root, Budget* budget) {
    // The increment both counts the root and tells whether it was met before. A root already
    // reached below an earlier root gains a parent but is not walked again.
    const bool first = is_chain_kind(pool_.kind(root)) ? parents_[root].count++ == 0
                                                        : seen_.try_emplace(root).second;
    if (!first) return;
    // No memo is needed, because the two tables already let each node be entered only once.
    NoMemo<Unit> memo;
    walk(*this, memo, WalkKey{root}, budget);
  }

  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.kids = ChildList(n);
    f.kind = n.kind();
    f.next = 0;
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

 private:
  WalkStep<Unit> advance(Frame& f) {
    while (f.next < f.kids.size()) {
      const ExprId kid = f.kids[f.next++];
      const NodeKind k = pool_.kind(kid);
      if (!is_chain_kind(k)) {
        // Leaves are passed over without a visit, so they cost no budget and never enter the
        // table.
        if (ChildList(pool_.node(kid)).size() == 0 || !seen_.try_emplace(kid).second) continue;
        return WalkStep<Unit>::visit(kid);
      }
      Parents& p = parents_[kid];
      // Updated at every edge, not just the first: a node may be met under a power first and under
      // a sum of its own kind later.
      p.same_kind = p.same_kind || k == f.kind;
      // Only the first edge descends. A product under two parents goes 0 to 1 with a visit, then 1
      // to 2 without one.
      if (p.count++ == 0) return WalkStep<Unit>::visit(kid);
    }
    return WalkStep<Unit>::finish({});
  }

  const ExprPool& pool_;
  IdMap<Parents>& parents_;
  IdMap<Unit> seen_;  // entered nodes of other kinds
};

// `p` is null for a child that is not a sum or product, as only those are counted.
bool shared_link(NodeKind parent, NodeKind child, const Parents* p) {
  return parent == child && is_chain_kind(parent) && p != nullptr && p->count > 1;
}

// The most shared links on one path down from each node.
class LongestRun {
 public:
  using Result = uint32_t;
  struct Frame {
    ChildList kids;
    NodeKind kind;
    size_t next;
    uint32_t run;
  };

  LongestRun(const ExprPool& pool, const IdMap<Parents>& parents) : pool_(pool), parents_(parents) {}

  WalkStep<uint32_t> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.kids = ChildList(n);
    f.kind = n.kind();
    f.next = 0;
    f.run = 0;
    return advance(f);
  }
  WalkStep<uint32_t> resume(Frame& f, uint32_t& below) {
    // `next` was moved on before the visit, so the child just finished is one back.
    const ExprId kid = f.kids[f.next - 1];
    const uint32_t link = shared_link(f.kind, pool_.kind(kid), parents_.find(kid)) ? 1 : 0;
    // The maximum over the children, not their sum: children with runs 2 (through a shared link)
    // and 1 (through a plain edge) give 3.
    f.run = std::max(f.run, below + link);
    return advance(f);
  }

 private:
  static WalkStep<uint32_t> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<uint32_t>::visit(f.kids[f.next++]);
    return WalkStep<uint32_t>::finish(f.run);
  }

  const ExprPool& pool_;
  const IdMap<Parents>& parents_;
};

}  // namespace

KeptOperands shared_chain_operands(const std::vector<ExprId>& roots, const ExprPool& pool, Budget* budget) {
  IdMap<Parents> parents;
  {
    CountParents counter(pool, parents);
    for (ExprId r : roots) counter.count_from(r, budget);
  }
  KeptOperands kept;
  const bool any = parents.any_of([](ExprId, const Parents& p) { return p.same_kind && p.count > 1; });
  if (!any) return kept;
  LongestRun runs(pool, parents);
  IdMap<uint32_t> memo_map;
  FlatIdMemo<uint32_t> memo(memo_map);
  uint32_t longest = 0;
  // The memo is shared by the roots, so a part common to several is measured once.
  for (ExprId r : roots) longest = std::max(longest, walk(runs, memo, WalkKey{r}, budget));
  if (longest < kLongSharedChain) return kept;
  parents.for_each([&](ExprId id, const Parents& p) {
    // Once the threshold is met, every shared operand of its own kind is kept, also those off the
    // longest path.
    if (p.same_kind && p.count > 1) kept.try_emplace(id, true);
  });
  return kept;
}

// The old pointer is saved before it is replaced, so nested scopes must end in reverse order on
// the thread that opened them.
KeptOperandsScope::KeptOperandsScope(KeptOperands* kept) noexcept : previous_(current_kept) { current_kept = kept; }
KeptOperandsScope::~KeptOperandsScope() { current_kept = previous_; }

KeptOperands* kept_operands() noexcept { return current_kept; }

}  // namespace quorvane
