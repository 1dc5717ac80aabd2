// The e-node store and its hash-cons table.
//
// Contract: NodeStore holds every e-node ever added, as an operator and a run
// of 64-bit argument slots (an e-class id, an i64 value or a string number);
// a node's slots may be rewritten in place only while it is out of the table.
// NodeTable maps a node's content to the one node with that content: find()
// looks a content up, insert() adds a node that is not there, erase() removes
// a node by its current content. Linear probing with backward-shift deletion
// keeps lookups short with no tombstones; the load stays at most one half.
// The hash is seeded per table from a per-thread generator; nothing depends on
// the order of the slots.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane::egraph_detail {

inline constexpr uint32_t kNoNode = UINT32_MAX;

struct NodeStore {
  std::vector<uint32_t> op;
  std::vector<uint32_t> args_begin{0};  // node n's slots: slots[args_begin[n], args_begin[n + 1])
  std::vector<uint64_t> slots;

  uint32_t size() const noexcept { return static_cast<uint32_t>(op.size()); }
  std::span<const uint64_t> args(uint32_t n) const {
    return std::span<const uint64_t>(slots).subspan(args_begin[n], args_begin[n + 1] - args_begin[n]);
  }
  std::span<uint64_t> args_mut(uint32_t n) {
    return std::span<uint64_t>(slots).subspan(args_begin[n], args_begin[n + 1] - args_begin[n]);
  }
  uint32_t append(uint32_t node_op, std::span<const uint64_t> node_args);
};

class NodeTable {
 public:
  NodeTable();
  uint32_t hash(uint32_t op, std::span<const uint64_t> args) const noexcept;
  // The node whose content is (op, args), or kNoNode; `hash` is hash(op, args).
  uint32_t find(const NodeStore& store, uint32_t hash, uint32_t op, std::span<const uint64_t> args) const noexcept;
  void insert(uint32_t node, uint32_t hash);
  void erase(const NodeStore& store, uint32_t node) noexcept;
  size_t size() const noexcept { return size_; }

 private:
  struct Entry {
    uint32_t hash;
    uint32_t node;  // kNoNode: empty
  };
  void grow();

  uint64_t seed_;
  std::vector<Entry> entries_;
  size_t mask_;
  size_t size_ = 0;
};

}  // namespace quorvane::egraph_detail
