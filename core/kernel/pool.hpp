// The expression pool: the hash-consed store of every expression.
//
// Contract:
// - Each distinct node is stored once; interning an equal node returns the
//   existing id, so structural equality is id equality. Ids are dense from 0
//   in intern order and stay valid for the pool's life; nodes never change.
// - Reading a node takes no lock and never copies (node()/with_node()); an id
//   the pool never issued is a ContractViolation "ExprPool: ExprId out of range".
// - intern() checks every child id of the new node against the pool first, so
//   no node can refer forward or form a cycle; interns serialise on one mutex.
// - A lookup that hits allocates nothing: the index keeps a 32-bit hash tag
//   beside each id, and a dense 16-byte header per id (kind, child count, the
//   first two children or a small integer's value) settles most comparisons
//   before the node itself is read. A Func node's header also holds its
//   interned head (function_head.hpp), so a call of a built-in is dispatched
//   without reading its name, and one of at most two arguments is found by
//   its header alone.
// - Constructors normalise only Add order, commutative Mul order and rational
//   canonical form; everything else is stored exactly as given.
// - fresh_symbol is the one source of generated names: a Symbol whose name no
//   Symbol of the pool has yet, chosen and interned under the same mutex.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/contract.hpp"
#include "core/kernel/function_head.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

// Largest float precision (bits) the system accepts from callers; 2 MiB per
// value. The kernel itself refuses only what MPFR cannot represent.
inline constexpr uint32_t kMaxUserPrecision = 1u << 24;

class ExprPool {
 public:
  ExprPool();
  ~ExprPool();
  ExprPool(const ExprPool&) = delete;
  ExprPool& operator=(const ExprPool&) = delete;

  // --- store and index -----------------------------------------------------
  ExprId intern(ExprNode node);
  // Lock-free read of a stored node; valid for the pool's life.
  const ExprNode& node(ExprId id) const { return entry(id).node; }
  ExprNode get(ExprId id) const { return node(id); }
  template <class F>
  decltype(auto) with_node(ExprId id, F&& f) const {
    return f(node(id));
  }
  uint32_t len() const noexcept { return static_cast<uint32_t>(count_.load(std::memory_order_acquire)); }
  bool is_empty() const noexcept { return len() == 0; }
  bool contains(ExprId id) const noexcept { return id < len(); }
  // A number no other pool of this process has had, so it tells pools apart
  // where an address may be reused once a pool is gone (the compile cache's
  // keys); drawn from one process-wide atomic counter.
  uint64_t serial() const noexcept { return serial_; }
  NodeKind kind(ExprId id) const { return static_cast<NodeKind>(header(id).shape & 0xFF); }
  // The built-in head of a Func node, read from its header without touching
  // the node; Other for a user function name and for every other kind.
  FunctionHead function_head(ExprId id) const {
    const uint32_t shape = header(id).shape;
    if ((shape & 0xFF) != static_cast<uint32_t>(NodeKind::Func)) return FunctionHead::Other;
    return static_cast<FunctionHead>((shape >> 8) & 0xFF);
  }
  // Index room for `nodes` nodes in all, so that interning up to that many
  // never regrows the index. A hint: interning beyond it still works. The
  // room is taken at once (8 bytes a slot), so callers bound `nodes` by what
  // they will really hold.
  void reserve(uint64_t nodes);

  // O(1): the flag is computed once when the node is interned. The
  // single-node queries live beside the pool (core/kernel/queries.hpp).
  bool is_commutative(ExprId id) const { return (header(id).shape & kCommutativeShape) != 0; }
  // O(1) the same way: whether the node is, or has below it, a Float
  // infinity or NaN.
  bool holds_non_finite_float(ExprId id) const { return (header(id).shape & kNonFiniteShape) != 0; }

  // --- constructors ---------------------------------------------------------
  ExprId symbol(std::string_view name, Domain domain);
  ExprId symbol(std::string_view name, Domain domain, bool commutative);
  // A Symbol that no other name in the pool collides with: `prefix` and the
  // next number of this pool's counter for that prefix (from 0), skipping
  // every name some Symbol of the pool already has, in any domain
  // (integration constants, summation indices, the eigen code's λ). The
  // check and the intern happen under the interning mutex, so two threads
  // never receive the same name. The counters are not saved in pool files: a
  // loaded pool skips the names it holds.
  ExprId fresh_symbol(std::string_view prefix, Domain domain, bool commutative = true);
  ExprId pos_infinity();
  ExprId integer_i64(int64_t value);
  ExprId integer_i32(int32_t value) { return integer_i64(value); }
  ExprId integer(BigInt value);
  ExprId rational(BigInt num, BigInt den);  // den == 0: ContractViolation "division by zero"
  ExprId rational_i32(int32_t num, int32_t den);
  ExprId neg_rational(const BigInt& num, BigInt den);
  // prec 0: "precision out of range"; beyond MPFR's range: "overflow".
  ExprId float_(double value, uint32_t prec);
  ExprId float_(BigFloat value);
  ExprId add(std::vector<ExprId> terms);
  ExprId mul(std::vector<ExprId> factors);
  // add({a, b}) and mul({a, b}) without building the list unless the node is new.
  ExprId add_pair(ExprId a, ExprId b);
  ExprId mul_pair(ExprId a, ExprId b);
  ExprId pow(ExprId base, ExprId exponent);
  ExprId func(std::string name, std::vector<ExprId> args);
  // A call of a built-in by its head (Other is a ContractViolation: it has no name).
  ExprId func(FunctionHead head, std::vector<ExprId> args);
  ExprId piecewise(std::vector<std::pair<ExprId, ExprId>> branches, ExprId default_value);
  ExprId lt(ExprId a, ExprId b) { return predicate(PredicateKind::Lt, {a, b}); }
  ExprId le(ExprId a, ExprId b) { return predicate(PredicateKind::Le, {a, b}); }
  ExprId gt(ExprId a, ExprId b) { return predicate(PredicateKind::Gt, {a, b}); }
  ExprId ge(ExprId a, ExprId b) { return predicate(PredicateKind::Ge, {a, b}); }
  ExprId pred_eq(ExprId a, ExprId b) { return predicate(PredicateKind::Eq, {a, b}); }
  ExprId pred_ne(ExprId a, ExprId b) { return predicate(PredicateKind::Ne, {a, b}); }
  ExprId pred_and(std::vector<ExprId> args) { return predicate(PredicateKind::And, std::move(args)); }
  ExprId pred_or(std::vector<ExprId> args) { return predicate(PredicateKind::Or, std::move(args)); }
  ExprId pred_not(ExprId a) { return predicate(PredicateKind::Not, {a}); }
  ExprId pred_true() { return predicate(PredicateKind::True, {}); }
  ExprId pred_false() { return predicate(PredicateKind::False, {}); }
  ExprId predicate(PredicateKind kind, std::vector<ExprId> args);
  ExprId forall(ExprId var, ExprId body);
  ExprId exists(ExprId var, ExprId body);
  ExprId big_o(ExprId arg);
  ExprId root_sum(ExprId poly, ExprId var, ExprId body);

  // Flags of a header's shape word.
  static constexpr uint32_t kCommutativeShape = 1u << 24;
  static constexpr uint32_t kNonFiniteShape = 1u << 25;

 private:
  struct Entry {
    ExprNode node;
  };
  // What the index compares before it reads a stored node. `shape` holds the
  // kind, a Predicate's kind, and a flag when the header determines the node
  // completely (then equal headers mean equal nodes); the commutative and
  // non-finite flags ride along and are not compared.
  struct Header {
    uint32_t shape;
    uint32_t size;     // child-list length, or 1 for an Integer beyond int64
    uint64_t payload;  // first two child ids, or an Integer's int64 value
  };
  struct Slot {
    uint32_t tag;  // the node hash folded to 32 bits; its low bits are the home slot
    ExprId id;     // kEmptySlot when free
  };
  static constexpr ExprId kEmptySlot = 0xFFFFFFFFu;
  static constexpr int kFirstSegmentBits = 6;
  static constexpr int kSegmentCount = 27;  // 64 * (2^27 - 1) entries > 2^32 ids

  // Reads are inline: the rule engines read kinds and children of every node
  // they visit, and a call per read was a tenth of a simplification.
  [[noreturn]] static void fail_out_of_range();
  // Segment s holds ids [64 (2^s - 1), 64 (2^(s+1) - 1)).
  static int segment_of(uint64_t pos) noexcept { return std::bit_width(pos) - 1 - kFirstSegmentBits; }
  const Entry& stored_entry(ExprId id) const noexcept {  // id < len(), unchecked
    const uint64_t pos = uint64_t(id) + (uint64_t(1) << kFirstSegmentBits);
    const int seg = segment_of(pos);
    return segments_[seg].load(std::memory_order_acquire)[pos - (uint64_t(1) << (seg + kFirstSegmentBits))];
  }
  const Header& stored_header(ExprId id) const noexcept {  // id < len(), unchecked
    const uint64_t pos = uint64_t(id) + (uint64_t(1) << kFirstSegmentBits);
    const int seg = segment_of(pos);
    return header_segments_[seg].load(std::memory_order_acquire)[pos - (uint64_t(1) << (seg + kFirstSegmentBits))];
  }
  const Entry& entry(ExprId id) const {
    if (uint64_t(id) >= count_.load(std::memory_order_acquire)) [[unlikely]] fail_out_of_range();
    return stored_entry(id);
  }
  const Header& header(ExprId id) const {
    if (uint64_t(id) >= count_.load(std::memory_order_acquire)) [[unlikely]] fail_out_of_range();
    return stored_header(id);
  }
  void allocate_segment(int seg);
  void rebuild_index(size_t slots);
  // The header flags of a new node (commutative, holds a non-finite Float).
  uint32_t compute_flags(const ExprNode& node) const;
  void check_children(const ExprNode& node) const;
  void check_ids(const ExprId* ids, size_t n) const;
  ExprId intern_id_list(NodeKind kind, std::vector<ExprId>& ids);
  ExprId intern_pair(NodeKind kind, ExprId a, ExprId b);
  // The one insertion path: finds the node that `key` and `equal` describe
  // or appends the node `make` builds.
  template <class Equal, class Make>
  ExprId find_or_insert(uint64_t hash, const Header& key, Equal&& equal, Make&& make);
  // The same with the mutex held by the caller.
  template <class Equal, class Make>
  ExprId find_or_insert_locked(uint64_t hash, const Header& key, Equal&& equal, Make&& make);
  // The index slot where the node `key` and `equal` describe is, or where it
  // would go; `found` is its id, or kEmptySlot. The mutex is held and the
  // index exists.
  template <class Equal>
  size_t probe_locked(uint32_t tag, const Header& key, Equal&& equal, ExprId& found) const;
  // Whether a Symbol of this name exists, in any domain (mutex held).
  bool symbol_name_taken_locked(const std::string& name) const;

  std::atomic<Entry*> segments_[kSegmentCount];
  std::atomic<Header*> header_segments_[kSegmentCount];
  std::atomic<uint64_t> count_{0};
  Slot* index_ = nullptr;  // index_size_ slots, a power of two (or none yet)
  size_t index_size_ = 0;
  size_t index_used_ = 0;
  HashSeeds seeds_;
  const uint64_t serial_;
  std::mutex mutex_;
  bool poisoned_ = false;
  // The next number of each fresh-symbol prefix (under the mutex).
  std::unordered_map<std::string, uint64_t> fresh_counters_;
  // Set (under the lock, before the node is published) when the first
  // non-commutative Symbol is interned; until then every node is commutative
  // and no flag needs reading.
  std::atomic<bool> any_noncommutative_{false};
  // Set likewise when the first Float infinity or NaN is interned.
  std::atomic<bool> any_non_finite_{false};
};

}  // namespace quorvane
