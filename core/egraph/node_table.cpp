/*
 * Stores e-nodes in flat arrays and finds them by content through an open-addressed hash table.
 * The table keeps only a hash and a node number per entry, so lookup and erase must be given the
 * store that holds the operators and arguments. A caller computes the hash once and passes it to
 * both find and insert.
 */
#include "core/egraph/node_table.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace quorvane::egraph_detail {

namespace {

uint64_t draw_seed() {
  // Each thread seeds its state once from the random device, and later draws only step and
  // scramble it, so making many tables stays cheap.
  thread_local uint64_t state = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ uint64_t(rd()) ^ 0x13198a2e03707344ULL;
  }();
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

inline uint64_t mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

bool same_content(const NodeStore& store, uint32_t node, uint32_t op, std::span<const uint64_t> args) {
  if (store.op[node] != op) return false;
  std::span<const uint64_t> have = store.args(node);
  return have.size() == args.size() && std::equal(have.begin(), have.end(), args.begin());
}

}  // namespace

uint32_t NodeStore::append(uint32_t node_op, std::span<const uint64_t> node_args) {
  // The limit keeps kNoNode from ever being handed out as a node number.
  if (op.size() >= kNoNode - 1) throw std::length_error("e-graph: more than 2^32 - 2 e-nodes");
  uint32_t n = static_cast<uint32_t>(op.size());
  op.push_back(node_op);
  slots.insert(slots.end(), node_args.begin(), node_args.end());
  if (slots.size() > UINT32_MAX) throw std::length_error("e-graph: more than 2^32 argument slots");
  args_begin.push_back(static_cast<uint32_t>(slots.size()));
  return n;
}

NodeTable::NodeTable() : seed_(draw_seed()), entries_(16, Entry{0, kNoNode}), mask_(15) {}

uint32_t NodeTable::hash(uint32_t op, std::span<const uint64_t> args) const noexcept {
  uint64_t h = mix(seed_, op);
  for (uint64_t a : args) h = mix(h, a);
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<uint32_t>(h ^ (h >> 31));
}

uint32_t NodeTable::find(const NodeStore& store, uint32_t hash, uint32_t op,
                         std::span<const uint64_t> args) const noexcept {
  // The probe has no bound of its own; it ends because insert keeps at least half of the entries
  // empty.
  for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Entry& e = entries_[i];
    if (e.node == kNoNode) return kNoNode;
    if (e.hash == hash && same_content(store, e.node, op, args)) return e.node;
  }
}

void NodeTable::insert(uint32_t node, uint32_t hash) {
  // The test counts the node about to enter: with 16 entries the ninth gives 18 > 16 and doubles
  // the table first.
  if ((size_ + 1) * 2 > entries_.size()) grow();
  size_t i = hash & mask_;
  while (entries_[i].node != kNoNode) i = (i + 1) & mask_;
  entries_[i] = Entry{hash, node};
  ++size_;
}

void NodeTable::erase(const NodeStore& store, uint32_t node) noexcept {
  uint32_t h = hash(store.op[node], store.args(node));
  size_t i = h & mask_;
  // The match is by node number, while the hash comes from the node's present slots, so a node
  // must be erased before its arguments are rewritten.
  while (entries_[i].node != node) {
    if (entries_[i].node == kNoNode) return;  // not in the table
    i = (i + 1) & mask_;
  }
  // Backward shift: pull later entries of the probe run into the hole unless
  // their home lies cyclically after the hole.
  size_t hole = i;
  for (size_t j = (hole + 1) & mask_; entries_[j].node != kNoNode; j = (j + 1) & mask_) {
    size_t home = entries_[j].hash & mask_;
    // The second case covers a run that wraps past the end. With 16 entries, a hole at 14 and an
    // entry at 1, a home of 15 stays, but a home of 13 moves into the hole.
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      entries_[hole] = entries_[j];
      hole = j;
    }
  }
  entries_[hole] = Entry{0, kNoNode};
  --size_;
}

void NodeTable::grow() {
  std::vector<Entry> old = std::move(entries_);
  entries_.assign(old.size() * 2, Entry{0, kNoNode});
  mask_ = entries_.size() - 1;
  for (const Entry& e : old) {
    if (e.node == kNoNode) continue;
    // The stored hash is enough to place an entry again, so growing needs no access to the node
    // store.
    size_t i = e.hash & mask_;
    while (entries_[i].node != kNoNode) i = (i + 1) & mask_;
    entries_[i] = e;
  }
}

}  // namespace quorvane::egraph_detail
