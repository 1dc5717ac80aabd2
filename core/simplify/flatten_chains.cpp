#include "core/simplify/flatten_chains.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/kernel/children.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

bool is_chain_kind(NodeKind k) { return k == NodeKind::Add || k == NodeKind::Mul; }
// The kinds whose operands the walks enter (what the simplifier's passes
// rewrite freely); everything else is kept whole.
bool enters(NodeKind k) { return is_chain_kind(k) || k == NodeKind::Pow || k == NodeKind::Func; }

struct Use {
  uint32_t parents = 0;
  bool same_kind_parent = false;
};

// How often each sum and product is an operand, and whether a parent of its
// own kind holds it; and per node whether the flattening walk must enter it:
// only where a chain nests, or where a rebuild would reorder an unsorted
// list, can it change, and elsewhere it keeps the node without a visit.
class CountUses {
 public:
  using Result = bool;  // the node must be entered
  struct Frame {
    ChildList kids;
    size_t next;
    bool enter;
  };

  CountUses(const ExprPool& pool, IdMap<Use>& uses) : pool_(pool), uses_(uses) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.next = 0;
    if (!enters(n.kind())) return WalkStep<bool>::finish(false);
    f.kids = ChildList(n);
    f.enter = false;
    for (size_t i = 0; i < f.kids.size(); ++i) {
      const NodeKind k = pool_.kind(f.kids[i]);
      if (!is_chain_kind(k)) continue;
      Use& u = uses_[f.kids[i]];
      ++u.parents;
      u.same_kind_parent = u.same_kind_parent || k == n.kind();
      f.enter = f.enter || k == n.kind();
    }
    if (is_chain_kind(n.kind()) && !f.enter) {
      const ExprId* list = f.kids.stored_list();
      const bool sorted = std::is_sorted(list, list + f.kids.size());
      f.enter = !sorted && (n.kind() == NodeKind::Add || pool_.is_commutative(key.id));
    }
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& child) {
    f.enter = f.enter || child;
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<bool>::visit(f.kids[f.next++]);
    return WalkStep<bool>::finish(f.enter);
  }

  const ExprPool& pool_;
  IdMap<Use>& uses_;
};

class Flatten : public RebuildVisitor<Flatten> {
 public:
  Flatten(ExprPool& pool, const IdMap<Use>& uses, const IdMap<bool>& must_enter, std::vector<DerivationStep>& steps)
      : pool_(pool), uses_(uses), must_enter_(must_enter), steps_(steps) {}

  WalkStep<ExprId> enter(Frame& f, WalkKey key) {
    f.start(pool_, key.id);
    return advance(f);
  }
  std::optional<ExprId> keep(const Frame& f, size_t i) const {
    const ExprId kid = f.kids[i];
    if (enters(f.node->kind()) && (*must_enter_.find(kid) || absorbed(kid))) return std::nullopt;
    return kid;
  }

  // An absorbed node hands its operand list to its one parent uninterned;
  // the parent interns the whole chain once and drops the list.
  ExprId finish_node(Frame& f) {
    const NodeKind k = f.node->kind();
    if (!is_chain_kind(k)) return f.rebuilt(pool_);
    const bool absorbed_here = absorbed(f.id);
    bool spliced = false;
    for (size_t i = 0; i < f.kids.size() && !spliced && !pending_.empty(); ++i) {
      spliced = pending_.count(f.kids[i]) != 0;
    }
    if (!spliced && !absorbed_here) return f.rebuilt(pool_);
    // A list handed up is moved when it comes first, so a chain nested
    // through its first operands grows one list in place; otherwise it is
    // copied and dropped at once, so the lists alive hold each operand once.
    std::vector<ExprId> operands;
    for (size_t i = 0; i < f.kids.size(); ++i) {
      auto it = spliced ? pending_.find(f.kids[i]) : pending_.end();
      if (it == pending_.end()) {
        operands.push_back(f.new_kids[i]);
        continue;
      }
      if (operands.empty()) {
        operands = std::move(it->second);
      } else {
        operands.insert(operands.end(), it->second.begin(), it->second.end());
      }
      pending_.erase(it);
    }
    // The node as the steps so far leave it (its rebuilt children in place,
    // spliced ones not yet): what the step of the chain's top rewrites.
    const ExprId before = f.rebuilt(pool_);
    if (absorbed_here) {
      pending_.emplace(f.id, std::move(operands));
      return before;  // the parent reads the list; the id is what its own rebuild holds
    }
    if (!spliced) return before;
    const ExprId flat = k == NodeKind::Add ? pool_.add(std::move(operands)) : pool_.mul(std::move(operands));
    steps_.push_back(DerivationStep{{}, k == NodeKind::Add ? "flatten_add" : "flatten_mul", before, flat});
    return flat;
  }

 private:
  bool absorbed(ExprId id) const {
    const Use* u = uses_.find(id);
    return u != nullptr && u->parents == 1 && u->same_kind_parent;
  }

  ExprPool& pool_;
  const IdMap<Use>& uses_;
  const IdMap<bool>& must_enter_;
  std::vector<DerivationStep>& steps_;
  std::unordered_map<ExprId, std::vector<ExprId>> pending_;
};

}  // namespace

ExprId flatten_chains(ExprId expr, ExprPool& pool, std::vector<DerivationStep>& steps, Budget* budget) {
  IdMap<Use> uses;
  IdMap<bool> must_enter;
  FlatIdMemo<bool> memo(must_enter);
  CountUses count(pool, uses);
  // Most expressions hold no chain: then nothing is rebuilt.
  if (!walk(count, memo, WalkKey{expr}, budget) ||
      !uses.any_of([](ExprId, const Use& u) { return u.parents == 1 && u.same_kind_parent; })) {
    return expr;
  }
  IdMap<ExprId> done;
  FlatIdMemo<ExprId> flat_memo(done);
  Flatten flatten(pool, uses, must_enter, steps);
  return walk(flatten, flat_memo, WalkKey{expr}, budget);
}

}  // namespace quorvane
