/*
 * Stores each distinct e-node once through a hash table and groups equal ones into classes with a
 * union-find. add looks a node up by its canonical arguments; merge joins classes at once but
 * leaves the absorbed class's parents in pending_. rebuild must follow a batch of merges: it
 * rehashes those parents, merges the nodes that have become equal and then compacts the classes
 * noted in touched_list_. Nodes and classes share one numbering, so parent_, classes_, dead_ and
 * touched_ grow together and take the same index.
 */
#include "core/egraph/egraph.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quorvane {

using egraph_detail::kNoNode;

EGraph::EGraph(std::vector<std::vector<bool>> op_class_slots) {
  slot_begin_.push_back(0);
  for (const std::vector<bool>& slots : op_class_slots) {
    for (bool is_class : slots) class_slot_.push_back(is_class ? 1 : 0);
    // Running offsets into the flat slot list: operators with slots {true, false} and {} give
    // offsets 0, 2, 2, hence arities 2 and 0.
    slot_begin_.push_back(static_cast<uint32_t>(class_slot_.size()));
  }
  by_op_.resize(op_class_slots.size());
}

EGraph::Id EGraph::find(Id id) noexcept {
  while (parent_[id] != id) {
    parent_[id] = parent_[parent_[id]];  // path halving
    id = parent_[id];
  }
  return id;
}

// Being const, this form cannot shorten the path it walks.
EGraph::Id EGraph::find(Id id) const noexcept {
  while (parent_[id] != id) id = parent_[id];
  return id;
}

EGraph::Id EGraph::add(uint32_t op, std::span<const uint64_t> args) {
  if (op >= operator_count() || args.size() != arity(op)) {
    throw std::logic_error("EGraph::add: operator " + std::to_string(op) + " with " + std::to_string(args.size()) +
                           " arguments");
  }
  scratch_.assign(args.begin(), args.end());
  for (uint32_t k = 0; k < scratch_.size(); ++k) {
    if (!slot_is_class(op, k)) continue;
    // Checked at full 64-bit width before the cast, which would turn 2^32 + 1 into the valid id 1.
    if (scratch_[k] >= parent_.size()) throw std::logic_error("EGraph::add: unknown e-class argument");
    // Arguments are made roots before hashing, so f(a) and f(b) meet in the table once a and b are
    // joined.
    scratch_[k] = find(static_cast<Id>(scratch_[k]));
  }
  uint32_t hash = table_.hash(op, scratch_);
  Id existing = table_.find(store_, hash, op, scratch_);
  // The node found may since have been merged into another class, so its root is returned and not
  // its own id.
  if (existing != kNoNode) return find(existing);
  Id n = store_.append(op, scratch_);
  parent_.push_back(n);
  classes_.emplace_back();
  classes_.back().nodes.push_back(n);
  dead_.push_back(0);
  touched_.push_back(0);
  for (uint32_t k = 0; k < scratch_.size(); ++k) {
    // A node that uses a class twice, as f(a, a), is listed twice until compact removes the
    // repeat.
    if (slot_is_class(op, k)) classes_[scratch_[k]].parents.push_back(n);
  }
  by_op_[op].push_back(n);
  table_.insert(n, hash);
  ++class_count_;
  return n;
}

bool EGraph::merge(Id a, Id b) {
  a = find(a);
  b = find(b);
  if (a == b) return false;
  // The class with more nodes and parents survives, so that every id moves
  // to a list at least twice its old one's size: O(log n) moves per id.
  auto weight = [&](Id c) { return uint64_t{classes_[c].nodes.size()} + classes_[c].parents.size(); };
  if (weight(a) < weight(b)) std::swap(a, b);
  parent_[b] = a;
  ClassData& absorbed = classes_[b];
  ClassData& kept = classes_[a];
  // Only nodes that point at the absorbed root have lost their canonical form; the parents of the
  // surviving class keep valid arguments.
  pending_.insert(pending_.end(), absorbed.parents.begin(), absorbed.parents.end());
  kept.parents.append(absorbed.parents.span());
  kept.nodes.append(absorbed.nodes.span());
  absorbed.parents.clear_and_release();
  absorbed.nodes.clear_and_release();
  --class_count_;
  // The appended nodes break the sort order of the surviving list, which compact restores.
  touch(a);
  return true;
}

void EGraph::touch(Id root) {
  if (touched_[root]) return;
  touched_[root] = 1;
  touched_list_.push_back(root);
}

bool EGraph::is_canonical(Id node) const noexcept {
  uint32_t op = store_.op[node];
  std::span<const uint64_t> args = store_.args(node);
  for (uint32_t k = 0; k < args.size(); ++k) {
    // One step is enough, since a root is its own parent.
    if (slot_is_class(op, k) && parent_[args[k]] != args[k]) return false;
  }
  return true;
}

// With a = 0, b = 1, f(a) = 2 and f(b) = 3, merge(0, 1) queues node 3. Its argument is rewritten
// to 0, node 2 turns up as its twin, node 3 is marked dead and class 3 joins class 2.
void EGraph::rebuild() {
  while (!pending_.empty()) {
    Id n = pending_.back();
    pending_.pop_back();
    if (dead_[n] || is_canonical(n)) continue;
    // Erased while the stored arguments are still those n was entered with; they are changed in
    // place below.
    table_.erase(store_, n);
    uint32_t op = store_.op[n];
    std::span<uint64_t> args = store_.args_mut(n);
    for (uint32_t k = 0; k < args.size(); ++k) {
      if (slot_is_class(op, k)) args[k] = find(static_cast<Id>(args[k]));
    }
    uint32_t hash = table_.hash(op, args);
    Id twin = table_.find(store_, hash, op, args);
    if (twin == kNoNode) {
      table_.insert(n, hash);
      continue;
    }
    // n is now equal to twin: congruence puts their classes together, and n
    // leaves the graph; its class is compacted below.
    dead_[n] = 1;
    // Needed when n and twin already share a class: merge then returns early and touches nothing,
    // yet the dead node must still leave the list.
    touch(find(n));
    // This may queue further parents, so the outer loop runs on until congruence has spread
    // upwards.
    merge(twin, n);
  }
  for (Id c : touched_list_) {
    touched_[c] = 0;
    // A class touched earlier may have been absorbed since; its lists are empty and its survivor
    // was touched by merge.
    if (find(c) == c) compact(c);
  }
  touched_list_.clear();
#ifndef NDEBUG
  check_invariants();
#endif
}

void EGraph::compact(Id root) {
  ClassData& data = classes_[root];
  uint32_t kept = 0;
  uint32_t* nodes = data.nodes.data();
  for (uint32_t k = 0; k < data.nodes.size(); ++k) {
    if (!dead_[nodes[k]]) nodes[kept++] = nodes[k];
  }
  data.nodes.truncate(kept);
  // class_nodes_with_op searches by bisection and depends on this order.
  std::sort(data.nodes.begin(), data.nodes.end(),
            [&](Id x, Id y) { return store_.op[x] != store_.op[y] ? store_.op[x] < store_.op[y] : x < y; });
  uint32_t* parents = data.parents.data();
  kept = 0;
  for (uint32_t k = 0; k < data.parents.size(); ++k) {
    if (!dead_[parents[k]]) parents[kept++] = parents[k];
  }
  // unique drops only neighbouring repeats, so the parents must be sorted first.
  std::sort(parents, parents + kept);
  data.parents.truncate(static_cast<uint32_t>(std::unique(parents, parents + kept) - parents));
}

// Needs a root id and a class compacted since its last merge: an absorbed class has an empty list,
// and an unsorted one breaks the bisection. An operator that does not occur gives an empty span.
std::span<const EGraph::Id> EGraph::class_nodes_with_op(Id root, uint32_t op) const {
  std::span<const Id> nodes = classes_[root].nodes.span();
  auto lower = std::lower_bound(nodes.begin(), nodes.end(), op, [&](Id x, uint32_t o) { return store_.op[x] < o; });
  auto upper = std::upper_bound(lower, nodes.end(), op, [&](uint32_t o, Id x) { return o < store_.op[x]; });
  return nodes.subspan(static_cast<size_t>(lower - nodes.begin()), static_cast<size_t>(upper - lower));
}

void EGraph::check_invariants() const {
  auto fail = [](const std::string& what) { throw std::logic_error("EGraph invariant broken: " + what); };
  if (!pending_.empty()) fail("merges are waiting for rebuild()");
  const uint32_t n = store_.size();
  size_t live = 0;
  size_t roots = 0;
  // (child class, parent node) of every live node, to find in the parent lists.
  std::vector<std::pair<Id, Id>> edges;
  for (Id node = 0; node < n; ++node) {
    if (find(node) == node) ++roots;
    if (dead_[node]) continue;
    ++live;
    uint32_t op = store_.op[node];
    std::span<const uint64_t> args = store_.args(node);
    for (uint32_t k = 0; k < args.size(); ++k) {
      if (!slot_is_class(op, k)) continue;
      if (parent_[args[k]] != args[k]) fail("node " + std::to_string(node) + " has a non-canonical argument");
      edges.emplace_back(static_cast<Id>(args[k]), node);
    }
    if (table_.find(store_, table_.hash(op, args), op, args) != node) {
      fail("node " + std::to_string(node) + " is not the table's node for its content");
    }
  }
  // Every live node was found in the table above, so equal counts leave no room for other entries.
  if (live != table_.size()) fail("the table holds dead or unknown nodes");
  if (roots != class_count_) fail("the class count is off");
  size_t listed = 0;
  for (Id c = 0; c < n; ++c) {
    if (find(c) != c) {
      if (!classes_[c].nodes.empty() || !classes_[c].parents.empty()) fail("an absorbed class keeps its lists");
      continue;
    }
    std::span<const Id> nodes = classes_[c].nodes.span();
    listed += nodes.size();
    for (size_t k = 0; k < nodes.size(); ++k) {
      if (dead_[nodes[k]] || find(nodes[k]) != c) fail("class " + std::to_string(c) + " lists a foreign node");
      if (k > 0 && !(store_.op[nodes[k - 1]] < store_.op[nodes[k]] ||
                     (store_.op[nodes[k - 1]] == store_.op[nodes[k]] && nodes[k - 1] < nodes[k]))) {
        fail("class " + std::to_string(c) + " lists its nodes out of order");
      }
    }
  }
  // Listed nodes were shown to be live, in their own class and strictly ascending, hence without
  // repeats; equal totals then mean that none is missing.
  if (listed != live) fail("some live node is in no class list");
  std::sort(edges.begin(), edges.end());
  std::vector<Id> parents;
  for (size_t k = 0; k < edges.size(); ++k) {
    auto [child, node] = edges[k];
    // Sorting put the edges of one child side by side, so its parent list is copied and sorted
    // once.
    if (k == 0 || edges[k - 1].first != child) {
      parents.assign(classes_[child].parents.begin(), classes_[child].parents.end());
      std::sort(parents.begin(), parents.end());
    }
    if (!std::binary_search(parents.begin(), parents.end(), node)) {
      fail("node " + std::to_string(node) + " is missing from its child's parent list");
    }
  }
}

}  // namespace quorvane
