// The e-graph: e-classes of equal terms over hash-consed e-nodes.
//
// Contract:
// - Ids are 32-bit. Every add() of a new node makes a new e-class whose id is
//   the node's id; add() of a node that is already there returns its class.
//   An e-node is an operator and its arguments: for each operator the caller
//   says which argument slots are e-classes; the other slots hold plain 64-bit
//   values (an i64, a string number) and are compared as they are.
// - merge() joins two classes at once (a vector union-find with path halving,
//   the larger class surviving) and queues the parents of the absorbed class.
//   Congruence (f(a) and f(b) in one class when a and b are) is restored only
//   by rebuild(), once per batch of merges: rebuild() re-canonicalises the
//   queued parents, merges the duplicates it finds, and repeats until nothing
//   is queued, so its cost is proportional to the parents touched by the
//   batch, not to the size of the graph.
// - After rebuild() (is_clean()): every live node's class arguments are roots,
//   no two live nodes are equal, and each class's node list holds exactly its
//   live nodes, sorted by (operator, id). The readers below are meant for a
//   clean graph. check_invariants() verifies all of this (and runs after
//   every rebuild in debug builds); it throws std::logic_error on a breach.
// - A node that rebuild() finds equal to another is dead: it stays in the
//   store (ids are never reused) but in no class list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/egraph/id_list.hpp"
#include "core/egraph/node_table.hpp"

namespace quorvane {

class EGraph {
 public:
  using Id = uint32_t;

  // op_class_slots[op][k]: whether argument k of operator op is an e-class.
  explicit EGraph(std::vector<std::vector<bool>> op_class_slots);

  // Class arguments need not be roots. Throws std::length_error past 2^32 - 2 nodes.
  Id add(uint32_t op, std::span<const uint64_t> args);
  // Joins the classes of a and b; false when they were one class already.
  bool merge(Id a, Id b);
  void rebuild();
  bool is_clean() const noexcept { return pending_.empty(); }

  Id find(Id id) noexcept;
  Id find(Id id) const noexcept;

  size_t node_count() const noexcept { return table_.size(); }  // live e-nodes
  size_t class_count() const noexcept { return class_count_; }
  uint32_t operator_count() const noexcept { return static_cast<uint32_t>(slot_begin_.size() - 1); }
  uint32_t arity(uint32_t op) const noexcept { return slot_begin_[op + 1] - slot_begin_[op]; }
  bool slot_is_class(uint32_t op, uint32_t k) const noexcept { return class_slot_[slot_begin_[op] + k] != 0; }

  // --- reading a clean graph ---
  uint32_t node_op(Id node) const noexcept { return store_.op[node]; }
  std::span<const uint64_t> node_args(Id node) const { return store_.args(node); }
  bool node_live(Id node) const noexcept { return dead_[node] == 0; }
  // The live nodes of a root class, sorted by (operator, id).
  std::span<const Id> class_nodes(Id root) const { return classes_[root].nodes.span(); }
  std::span<const Id> class_nodes_with_op(Id root, uint32_t op) const;
  // Every node ever added with this operator, dead ones included, in id order.
  std::span<const Id> nodes_with_op(uint32_t op) const { return by_op_[op]; }
  // All nodes ever added, dead ones included (node ids are [0, store_size())).
  uint32_t store_size() const noexcept { return store_.size(); }

  void check_invariants() const;

 private:
  struct ClassData {
    egraph_detail::IdList nodes;
    egraph_detail::IdList parents;  // may hold dead nodes and repeats until the class is compacted
  };
  bool is_canonical(Id node) const noexcept;
  void touch(Id root);
  void compact(Id root);

  std::vector<uint32_t> slot_begin_;
  std::vector<uint8_t> class_slot_;
  egraph_detail::NodeStore store_;
  egraph_detail::NodeTable table_;
  std::vector<Id> parent_;  // union-find
  std::vector<ClassData> classes_;
  std::vector<uint8_t> dead_;
  std::vector<uint8_t> touched_;
  std::vector<Id> touched_list_;
  std::vector<std::vector<Id>> by_op_;
  std::vector<Id> pending_;  // parents of absorbed classes, to re-canonicalise
  std::vector<uint64_t> scratch_;
  size_t class_count_ = 0;
};

}  // namespace quorvane
