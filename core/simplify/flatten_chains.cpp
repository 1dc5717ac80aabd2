#include "core/simplify/flatten_chains.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "core/kernel/children.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

bool is_chain_kind(NodeKind k) { return k == NodeKind::Add || k == NodeKind::Mul; }
// The kinds whose operands the walks enter (what the simplifier's passes
// rewrite freely); everything else is kept whole.
bool enters(NodeKind k) { return is_chain_kind(k) || k == NodeKind::Pow || k == NodeKind::Func; }

// The position of the one term of a sum whose other terms are all the
// Integer 0, absent for any other node. add_zero leaves such a sum as that
// term, so a chain can run through it: the derivative of e <- sin(e) + c
// nests its products one zero-padded sum apart, n deep, and level-by-level
// flattening of that costs O(n²).
std::optional<size_t> padded_term(const ExprPool& pool, ExprId id) {
  if (pool.kind(id) != NodeKind::Add) return std::nullopt;
  const std::vector<ExprId>& terms = pool.node(id).as<AddNode>().terms;
  std::optional<size_t> at;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (is_integer_value(pool, terms[i], 0)) continue;
    if (at) return std::nullopt;
    at = i;
  }
  if (terms.size() < 2) return std::nullopt;
  return at;
}

// The first node at or below a node that is not a zero-padded sum, by id:
// every sum of a stack of k paddings asks for the node below it, and the
// parents of the stack's sums ask again, so walking down each time costs
// O(k²); the memo resolves each sum once. A sum that is not padded is
// remembered too, as its own answer, so a sum with many terms and many
// parents is scanned once.
class PastPadding {
 public:
  explicit PastPadding(const ExprPool& pool) : pool_(pool) {}

  ExprId operator()(ExprId id) {
    stack_.clear();
    ExprId at = id;
    while (true) {
      if (pool_.kind(at) != NodeKind::Add) break;
      if (const ExprId* known = below_.find(at)) {
        at = *known;
        break;
      }
      const std::optional<size_t> term = padded_term(pool_, at);
      if (!term) {
        below_.try_emplace(at, at);
        break;
      }
      stack_.push_back(at);
      at = pool_.node(at).as<AddNode>().terms[*term];
    }
    for (ExprId sum : stack_) below_.try_emplace(sum, at);
    return at;
  }

 private:
  const ExprPool& pool_;
  IdMap<ExprId> below_;
  std::vector<ExprId> stack_;  // the padded sums met on this descent
};

// Whether a parent splices the term of a zero-padded operand in its place.
// Looking through changes the order in which the flat nodes are interned,
// and the ids order the operands of what the simplifier builds later; so it
// is done only in an expression where some path down takes at least
// kLongPaddedChain padded links (through any nodes between them), where
// level-by-level flattening is the cost that matters.
enum class Padding : uint8_t { Kept, LookedThrough };
constexpr uint32_t kLongPaddedChain = 64;

ExprId operand_of(PastPadding& past_padding, ExprId kid, Padding padding) {
  return padding == Padding::LookedThrough ? past_padding(kid) : kid;
}

struct Use {
  uint32_t parents = 0;
  bool same_kind_parent = false;
};

// How often each sum and product is an operand, and whether a parent of its
// own kind holds it; and per node whether the flattening walk must enter it:
// only where a chain nests, or where a rebuild would reorder an unsorted
// list, can it change, and elsewhere it keeps the node without a visit.
// Looking through padding, a parent counts the term of a zero-padded
// operand as its operand (the sum counts none of its own); keeping it, the
// walk measures the most padded links on one path down, through any nodes
// it enters (calls and powers between the links too).
class CountUses {
 public:
  using Result = bool;  // the node must be entered
  struct Frame {
    ChildList kids;
    size_t next;
    bool enter;
    ExprId id;
    NodeKind node_kind;
    uint32_t run;  // padded links on the longest path below, so far
  };

  // With `descend`, a walk counts the uses by every node it enters but
  // enters only the children `descend` marks; its own results then say
  // nothing (the caller reads must-enter from an unfiltered walk).
  CountUses(const ExprPool& pool, PastPadding& past_padding, IdMap<Use>& uses, Padding padding,
            const IdMap<bool>* descend = nullptr)
      : pool_(pool), past_padding_(past_padding), uses_(uses), padding_(padding), descend_(descend) {}

  // The most zero-padded links between a sum or product and an operand of
  // its kind on one path down from a node the walk finished (Padding::Kept
  // only).
  uint32_t padded_run(ExprId id) const {
    const uint32_t* run = runs_.find(id);
    return run != nullptr ? *run : 0;
  }

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.next = 0;
    if (!enters(n.kind())) return WalkStep<bool>::finish(false);
    f.kids = ChildList(n);
    f.enter = false;
    f.id = key.id;
    f.node_kind = n.kind();
    f.run = 0;
    const std::optional<size_t> padded =
        padding_ == Padding::LookedThrough ? padded_term(pool_, key.id) : std::nullopt;
    if (padded) f.enter = is_chain_kind(pool_.kind(past_padding_(f.kids[*padded])));
    for (size_t i = 0; i < f.kids.size() && !padded; ++i) {
      const ExprId operand = operand_of(past_padding_, f.kids[i], padding_);
      const NodeKind k = pool_.kind(operand);
      if (!is_chain_kind(k)) continue;
      Use& u = uses_[operand];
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
    if (padding_ == Padding::Kept) {
      // Only a product can hold a product through a padded sum (a sum in a
      // sum is spliced whole).
      const ExprId kid = f.kids[f.next - 1];
      const uint32_t* below = runs_.empty() ? nullptr : runs_.find(kid);
      const bool link = f.node_kind == NodeKind::Mul && pool_.kind(kid) == NodeKind::Add &&
                        pool_.kind(past_padding_(kid)) == NodeKind::Mul;
      if (below != nullptr || link) f.run = std::max(f.run, (below != nullptr ? *below : 0) + (link ? 1 : 0));
    }
    return advance(f);
  }

 private:
  WalkStep<bool> advance(Frame& f) {
    while (descend_ != nullptr && f.next < f.kids.size() && !*descend_->find(f.kids[f.next])) ++f.next;
    if (f.next < f.kids.size()) return WalkStep<bool>::visit(f.kids[f.next++]);
    if (f.run > 0) runs_.try_emplace(f.id, f.run);
    return WalkStep<bool>::finish(f.enter);
  }

  const ExprPool& pool_;
  PastPadding& past_padding_;
  IdMap<Use>& uses_;
  Padding padding_;
  const IdMap<bool>* descend_;
  IdMap<uint32_t> runs_;  // the nonzero runs of padded links below a node
};

// Per node, whether some node at or below it has an operand that a sum or
// product of its own kind holds somewhere (in any of the expressions
// walked, as `uses` records): only such nodes are parents of a node that
// can be spliced, so only they need counting per expression.
class HoldsSpliceCandidate {
 public:
  using Result = bool;
  struct Frame {
    ChildList kids;
    size_t next;
    bool holds;
  };

  HoldsSpliceCandidate(const ExprPool& pool, PastPadding& past_padding, const IdMap<Use>& uses, Padding padding)
      : pool_(pool), past_padding_(past_padding), uses_(uses), padding_(padding) {}

  WalkStep<bool> enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.next = 0;
    if (!enters(n.kind())) return WalkStep<bool>::finish(false);
    f.kids = ChildList(n);
    f.holds = false;
    for (size_t i = 0; i < f.kids.size() && !f.holds; ++i) {
      const Use* u = uses_.find(operand_of(past_padding_, f.kids[i], padding_));
      f.holds = u != nullptr && u->same_kind_parent;
    }
    return advance(f);
  }
  WalkStep<bool> resume(Frame& f, bool& child) {
    f.holds = f.holds || child;
    return advance(f);
  }

 private:
  static WalkStep<bool> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<bool>::visit(f.kids[f.next++]);
    return WalkStep<bool>::finish(f.holds);
  }

  const ExprPool& pool_;
  PastPadding& past_padding_;
  const IdMap<Use>& uses_;
  Padding padding_;
};

class Flatten : public RebuildVisitor<Flatten> {
 public:
  Flatten(ExprPool& pool, const IdMap<Use>& uses, const IdMap<bool>& must_enter, Padding padding,
          std::vector<DerivationStep>& steps)
      : pool_(pool), uses_(uses), must_enter_(must_enter), padding_(padding), steps_(steps) {}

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
    if (std::optional<ExprId> term = pass_through_padding(f)) return *term;
    const bool absorbed_here = absorbed(f.id);
    bool spliced = false;
    for (size_t i = 0; i < f.kids.size() && !spliced && !pending_.empty(); ++i) {
      spliced = pending_.count(f.kids[i]) != 0;
    }
    if (!spliced && !absorbed_here) return f.rebuilt(pool_);
    // A list handed up is moved when it comes first, so a chain nested
    // through its first operands grows one list in place; otherwise it is
    // copied and dropped at once, so the lists alive hold each operand once.
    // The flat list's length is known before it is filled: one regrowth at
    // most, not one per doubling. A list moved in grows geometrically, so a
    // chain that hands one list up through n levels copies it O(n) times in
    // all, not once per level.
    size_t length = 0;
    for (size_t i = 0; i < f.kids.size(); ++i) {
      auto it = spliced ? pending_.find(f.kids[i]) : pending_.end();
      length += it == pending_.end() ? 1 : it->second.size();
    }
    std::vector<ExprId> operands;
    auto make_room = [&] {
      if (operands.capacity() < length) operands.reserve(std::max(length, 2 * operands.capacity()));
    };
    for (size_t i = 0; i < f.kids.size(); ++i) {
      auto it = spliced ? pending_.find(f.kids[i]) : pending_.end();
      if (it == pending_.end()) {
        make_room();
        operands.push_back(f.new_kids[i]);
        continue;
      }
      if (operands.empty()) {
        operands = std::move(it->second);
        make_room();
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
  // A zero-padded sum whose term hands a list up hands it on as its own:
  // the sum stands for its term (add_zero), whose one counted parent is the
  // sum's parent.
  std::optional<ExprId> pass_through_padding(const Frame& f) {
    const std::optional<size_t> at =
        padding_ == Padding::LookedThrough ? padded_term(pool_, f.id) : std::nullopt;
    if (!at) return std::nullopt;
    auto it = pending_.find(f.kids[*at]);
    if (it == pending_.end()) return std::nullopt;
    std::vector<ExprId> operands = std::move(it->second);
    pending_.erase(it);
    pending_.emplace(f.id, std::move(operands));
    const ExprId term = f.new_kids[*at];
    steps_.push_back(DerivationStep{{}, "add_zero", f.rebuilt(pool_), term});
    return term;
  }

  bool absorbed(ExprId id) const {
    const Use* u = uses_.find(id);
    return u != nullptr && u->parents == 1 && u->same_kind_parent;
  }

  ExprPool& pool_;
  const IdMap<Use>& uses_;
  const IdMap<bool>& must_enter_;
  Padding padding_;
  std::vector<DerivationStep>& steps_;
  std::unordered_map<ExprId, std::vector<ExprId>> pending_;
};

// The splicing walk, once the uses are counted and must-enter is known.
ExprId flatten_marked(ExprId expr, ExprPool& pool, const IdMap<Use>& uses, const IdMap<bool>& must_enter,
                      Padding padding, std::vector<DerivationStep>& steps, Budget* budget) {
  if (!uses.any_of([](ExprId, const Use& u) { return u.parents == 1 && u.same_kind_parent; })) return expr;
  IdMap<ExprId> done;
  FlatIdMemo<ExprId> flat_memo(done);
  Flatten flatten(pool, uses, must_enter, padding, steps);
  return walk(flatten, flat_memo, WalkKey{expr}, budget);
}

// The uses and must-enter flags counted over some expressions in one mode.
struct Counted {
  IdMap<Use> uses;
  IdMap<bool> must_enter;
  std::vector<bool> enter;     // per expression: it must be entered
  std::vector<bool> long_run;  // per expression (Padding::Kept): a path takes kLongPaddedChain padded links
};

void count_uses(std::span<const ExprId> exprs, const ExprPool& pool, PastPadding& past_padding, Padding padding,
                Counted& out, Budget* budget) {
  FlatIdMemo<bool> memo(out.must_enter);
  CountUses count(pool, past_padding, out.uses, padding);
  out.enter.assign(exprs.size(), false);
  out.long_run.assign(exprs.size(), false);
  for (size_t i = 0; i < exprs.size(); ++i) {
    out.enter[i] = walk(count, memo, WalkKey{exprs[i]}, budget);
    out.long_run[i] = padding == Padding::Kept && count.padded_run(exprs[i]) >= kLongPaddedChain;
  }
}

}  // namespace

ExprId flatten_chains(ExprId expr, ExprPool& pool, std::vector<DerivationStep>& steps, Budget* budget) {
  PastPadding past_padding(pool);
  Counted kept;
  count_uses({&expr, 1}, pool, past_padding, Padding::Kept, kept, budget);
  if (kept.long_run[0]) {
    Counted through;
    count_uses({&expr, 1}, pool, past_padding, Padding::LookedThrough, through, budget);
    return flatten_marked(expr, pool, through.uses, through.must_enter, Padding::LookedThrough, steps, budget);
  }
  // Most expressions hold no chain: then nothing is rebuilt.
  if (!kept.enter[0]) return expr;
  return flatten_marked(expr, pool, kept.uses, kept.must_enter, Padding::Kept, steps, budget);
}

void flatten_chains_each(std::vector<ExprId>& exprs, ExprPool& pool, std::vector<std::vector<DerivationStep>>& steps,
                         Budget* budget) {
  // Whether a node must be entered depends on the nodes below it only, and
  // whether an operand has a parent of its own kind is decided over all the
  // expressions at once: one walk with one memo serves every expression
  // (one per mode: the expressions with a long padded chain are counted
  // again, looking through). Per expression, the uses are then counted only
  // through nodes that hold a node that can be spliced (every parent such a
  // node has in that expression is one of them), so expressions sharing a
  // large part with nothing to splice pay for it once.
  PastPadding past_padding(pool);
  Counted kept;
  count_uses(exprs, pool, past_padding, Padding::Kept, kept, budget);
  std::vector<ExprId> long_ones;
  for (size_t i = 0; i < exprs.size(); ++i) {
    if (kept.long_run[i]) long_ones.push_back(exprs[i]);
  }
  Counted through;
  if (!long_ones.empty()) count_uses(long_ones, pool, past_padding, Padding::LookedThrough, through, budget);
  IdMap<bool> holds[2];
  FlatIdMemo<bool> holds_memo[2] = {FlatIdMemo<bool>(holds[0]), FlatIdMemo<bool>(holds[1])};
  HoldsSpliceCandidate holder[2] = {HoldsSpliceCandidate(pool, past_padding, kept.uses, Padding::Kept),
                                    HoldsSpliceCandidate(pool, past_padding, through.uses, Padding::LookedThrough)};
  for (size_t i = 0, j = 0; i < exprs.size(); ++i) {
    const size_t mode = kept.long_run[i] ? 1 : 0;
    const Padding padding = mode == 1 ? Padding::LookedThrough : Padding::Kept;
    const Counted& counted = mode == 1 ? through : kept;
    const bool enter = mode == 1 ? through.enter[j++] : kept.enter[i];
    if (!enter || !walk(holder[mode], holds_memo[mode], WalkKey{exprs[i]}, budget)) continue;
    IdMap<Use> uses;
    IdMap<bool> scratch;
    FlatIdMemo<bool> scratch_memo(scratch);
    CountUses count_here(pool, past_padding, uses, padding, &holds[mode]);
    walk(count_here, scratch_memo, WalkKey{exprs[i]}, budget);
    exprs[i] = flatten_marked(exprs[i], pool, uses, counted.must_enter, padding, steps[i], budget);
  }
}

}  // namespace quorvane
