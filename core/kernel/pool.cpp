/*
 * Stores each distinct expression node once and hands out its ExprId, so building the same node
 * again returns the same id. The constructors bring arguments into a fixed order, check child ids,
 * and derive a hash and a compact Header key. find_or_insert then probes an open-addressing index
 * under the mutex and appends a new entry on a miss. Entries live in segments of doubling size
 * that are never moved, and count_ is raised only after entry and header are written, so a thread
 * that acquires the count sees finished nodes. A ContractViolation inside the locked step poisons
 * the pool for later insertions.
 */
#include "core/kernel/pool.hpp"

#include "core/kernel/children.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <random>

namespace quorvane {

// The exception type matters: find_or_insert_locked catches exactly ContractViolation to mark the
// pool as poisoned.
void contract_fail(const std::string& message) { throw ContractViolation(message); }

namespace {

const char kOutOfRange[] = "ExprPool: ExprId out of range";
const char kInfinityName[] = "\xE2\x88\x9E";  // U+221E

// Seeds are drawn from a per-thread generator, itself seeded once from the OS.
HashSeeds draw_seeds() {
  // One state per thread means that drawing seeds needs no lock.
  thread_local uint64_t state = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ uint64_t(rd()) ^ 0x243f6a8885a308d3ULL;
  }();
  auto next = [] {
    // The step constant is odd, so the state passes through all 2^64 values before it repeats; the
    // lines after it only scramble the copy z.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  HashSeeds s;
  s.k0 = next();
  s.k1 = next();
  return s;
}

void sort_ids(std::vector<ExprId>& ids) {
  if (ids.size() <= 1) return;
  // Short lists use insertion sort, longer ones the library sort. Both give the same result, since
  // equal ids are indistinguishable, and duplicates stay: x + x remains a list of two.
  if (ids.size() <= 20) {
    for (size_t i = 1; i < ids.size(); ++i) {
      ExprId v = ids[i];
      size_t j = i;
      while (j > 0 && ids[j - 1] > v) {
        ids[j] = ids[j - 1];
        --j;
      }
      ids[j] = v;
    }
    return;
  }
  std::stable_sort(ids.begin(), ids.end());
}

// Index and header blocks, cache-line aligned. No huge-page advice: on a
// busy machine it made the build benchmarks bimodal (compaction stalls at
// page faults) and slower on median than plain pages.
void* allocate_block(size_t bytes) { return ::operator new(bytes, std::align_val_t(64)); }

// The alignment has to match the one in allocate_block, so memory from there must be released
// through here.
void free_block(void* p) { ::operator delete(p, std::align_val_t(64)); }

}  // namespace


namespace {

// Sits above the kind (bits 0 to 7) and the tag (bits 8 to 15). It says that shape, size and
// payload determine the node completely, so a header match needs no look at the stored node.
constexpr uint32_t kWhole = 1u << 16;
constexpr uint32_t kCommutative = ExprPool::kCommutativeShape;
constexpr uint32_t kNonFinite = ExprPool::kNonFiniteShape;
// These bits are computed only for a new node and are absent from lookup keys, so probe_locked
// masks them out before comparing.
constexpr uint32_t kFlags = kCommutative | kNonFinite;

// Kind 9 (Predicate) with tag 4 (Eq) gives 0x409.
constexpr uint32_t shape_of(NodeKind kind, uint8_t tag = 0) {
  return static_cast<uint32_t>(kind) | (uint32_t(tag) << 8);
}

// `a` fills the low 32 bits and `b` the high ones, so (5, 9) and (9, 5) give different payloads.
uint64_t pair_payload(ExprId a, ExprId b) { return uint64_t(a) | (uint64_t(b) << 32); }

// Absent ids count as 0, which is also a possible id. The size stored beside the payload keeps {7}
// and {7, 0} apart.
uint64_t list_payload(const std::vector<ExprId>& ids) {
  return pair_payload(ids.empty() ? 0 : ids[0], ids.size() < 2 ? 0 : ids[1]);
}

uint32_t fold_hash(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

template <class H>
H list_header(NodeKind kind, uint8_t tag, const std::vector<ExprId>& ids) {
  // Two ids fit into the payload. With three or more it merely filters: {3, 8, 8} and {3, 8, 9}
  // share a header, and the full lists must be compared.
  const uint32_t whole = ids.size() <= 2 ? kWhole : 0;
  return H{shape_of(kind, tag) | whole, static_cast<uint32_t>(ids.size()), list_payload(ids)};
}

template <class H>
H header_of(const ExprNode& n) {
  const NodeKind kind = n.kind();
  switch (kind) {
    case NodeKind::Integer: {
      const BigInt& v = n.as<IntegerNode>().value;
      // The value itself is the payload. integer_i64 builds the same key by hand, so the two must
      // change together. Larger integers get size 1 and payload 0, which no small integer has, and
      // are told apart by comparing nodes.
      if (v.fits_i64()) return H{shape_of(kind) | kWhole, 0, static_cast<uint64_t>(v.to_i64())};
      return H{shape_of(kind), 1, 0};
    }
    case NodeKind::Add: return list_header<H>(kind, 0, n.as<AddNode>().terms);
    case NodeKind::Mul: return list_header<H>(kind, 0, n.as<MulNode>().factors);
    case NodeKind::Predicate: {
      const auto& p = n.as<PredicateNode>();
      return list_header<H>(kind, static_cast<uint8_t>(p.kind), p.args);
    }
    case NodeKind::Pow: return H{shape_of(kind) | kWhole, 2, pair_payload(n.as<PowNode>().base, n.as<PowNode>().exponent)};
    case NodeKind::Forall: return H{shape_of(kind) | kWhole, 2, pair_payload(n.as<ForallNode>().var, n.as<ForallNode>().body)};
    case NodeKind::Exists: return H{shape_of(kind) | kWhole, 2, pair_payload(n.as<ExistsNode>().var, n.as<ExistsNode>().body)};
    case NodeKind::BigO: return H{shape_of(kind) | kWhole, 1, pair_payload(n.as<BigONode>().arg, 0)};
    case NodeKind::Func: {
      // A built-in head with at most two arguments determines the node.
      const auto& f = n.as<FuncNode>();
      const FunctionHead head = function_head(f.name);
      // A head that is not built in does not identify the name, so such calls need the name
      // compared even with few arguments.
      const uint32_t whole = is_builtin_head(head) && f.args.size() <= 2 ? kWhole : 0;
      return H{shape_of(kind, static_cast<uint8_t>(head)) | whole, static_cast<uint32_t>(f.args.size()),
               list_payload(f.args)};
    }
    case NodeKind::Piecewise: {
      const auto& pw = n.as<PiecewiseNode>();
      // Only the first branch fits; it rules out most mismatches cheaply, and the node comparison
      // settles the rest.
      const uint64_t first = pw.branches.empty() ? 0 : pair_payload(pw.branches[0].first, pw.branches[0].second);
      return H{shape_of(kind), static_cast<uint32_t>(pw.branches.size()), first};
    }
    // Three ids do not fit into 64 bits. The body is left out, so the whole bit must stay clear.
    case NodeKind::RootSum: return H{shape_of(kind), 3, pair_payload(n.as<RootSumNode>().poly, n.as<RootSumNode>().var)};
    case NodeKind::Symbol: return H{shape_of(kind), static_cast<uint32_t>(n.as<SymbolNode>().name.size()), 0};
    case NodeKind::Rational:
    case NodeKind::Float: break;
  }
  // Rational and Float have nothing in the header beyond their kind; the hash tag narrows the
  // search and the node comparison decides.
  return H{shape_of(kind), 0, 0};
}

}  // namespace

namespace {
std::atomic<uint64_t> g_pool_serials{0};
}  // namespace

// fetch_add returns the old value, so the first pool gets serial 1. Relaxed order is enough, as
// the atomic increment alone keeps the numbers distinct.
ExprPool::ExprPool() : seeds_(draw_seeds()), serial_(g_pool_serials.fetch_add(1, std::memory_order_relaxed) + 1) {
  static_assert(sizeof(Header) == 16, "four headers to a cache line");
  for (auto& s : segments_) s.store(nullptr, std::memory_order_relaxed);
  for (auto& s : header_segments_) s.store(nullptr, std::memory_order_relaxed);
}

ExprPool::~ExprPool() {
  if (index_ != nullptr) free_block(index_);
  uint64_t n = count_.load(std::memory_order_acquire);
  for (int seg = 0; seg < kSegmentCount; ++seg) {
    Entry* base = segments_[seg].load(std::memory_order_acquire);
    Header* headers = header_segments_[seg].load(std::memory_order_acquire);
    // Freed ahead of the test on base: allocate_segment obtains the headers first, so they can
    // exist without entries if the second allocation threw.
    if (headers != nullptr) free_block(headers);
    if (base == nullptr) break;
    // First id of the segment. With B first-segment bits, segments 0, 1 and 2 start at 0, 2^B and
    // 3 * 2^B.
    uint64_t first = (uint64_t(1) << (seg + kFirstSegmentBits)) - (uint64_t(1) << kFirstSegmentBits);
    uint64_t size = uint64_t(1) << (seg + kFirstSegmentBits);
    // The segment is raw memory in which only the first n positions of the pool hold constructed
    // entries, so destructors are run by hand and stop there.
    for (uint64_t i = 0; i < size && first + i < n; ++i) base[i].~Entry();
    ::operator delete(static_cast<void*>(base), std::align_val_t(alignof(Entry)));
  }
}

void ExprPool::fail_out_of_range() { contract_fail(kOutOfRange); }

void ExprPool::allocate_segment(int seg) {
  if (seg >= kSegmentCount) throw std::length_error("capacity overflow");
  const size_t size = size_t(1) << (seg + kFirstSegmentBits);
  // The two blocks are tested separately, so a retry after a failed second allocation keeps the
  // headers it already has. Each pointer is published with release order for readers that do not
  // hold the mutex.
  if (header_segments_[seg].load(std::memory_order_relaxed) == nullptr) {
    auto* headers = static_cast<Header*>(allocate_block(sizeof(Header) * size));
    header_segments_[seg].store(headers, std::memory_order_release);
  }
  if (segments_[seg].load(std::memory_order_relaxed) == nullptr) {
    auto* base = static_cast<Entry*>(::operator new(sizeof(Entry) * size, std::align_val_t(alignof(Entry))));
    segments_[seg].store(base, std::memory_order_release);
  }
}

void ExprPool::check_children(const ExprNode& n) const {
  // One load is enough for all children: the count only grows while the pool lives, so an id below
  // it stays valid.
  const uint64_t limit = count_.load(std::memory_order_acquire);
  ChildList(n).for_each([&](ExprId c, ChildRole) {
    if (uint64_t(c) >= limit) contract_fail(kOutOfRange);
  });
}

void ExprPool::check_ids(const ExprId* ids, size_t n) const {
  const uint64_t limit = count_.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    if (uint64_t(ids[i]) >= limit) contract_fail(kOutOfRange);
  }
}

// Children are valid ids (checked before the node got this far), so the
// flags read here are published ones and nothing can throw. Children come
// before their parents, so until the first non-commutative Symbol every node
// is commutative, and until the first non-finite Float none holds one: most
// pools never read a child's flags.
uint32_t ExprPool::compute_flags(const ExprNode& n) const {
  switch (n.kind()) {
    case NodeKind::Symbol: return n.as<SymbolNode>().commutative ? kCommutative : 0;
    case NodeKind::Float: return kCommutative | (n.as<FloatNode>().value.is_finite() ? 0 : kNonFinite);
    default: break;
  }
  // Both flags cover the whole pool and are never cleared. While they are false, the answer is
  // known without visiting any child.
  const bool noncommutative = any_noncommutative_.load(std::memory_order_relaxed);
  if (!noncommutative && !any_non_finite_.load(std::memory_order_relaxed)) return kCommutative;
  uint32_t all = kCommutative;  // and-ed over the children
  uint32_t any = 0;             // or-ed
  ChildList(n).for_each([&](ExprId c, ChildRole role) {
    const uint32_t shape = stored_header(c).shape;
    // The bound variable of a RootSum does not make the sum non-commutative.
    if (!(n.kind() == NodeKind::RootSum && role == ChildRole::Binder)) all &= shape;
    any |= shape;
  });
  // A node is commutative only if every counted child is, but non-finite as soon as one child is.
  // The mask drops the kind and tag bits that came along with the shapes.
  return (noncommutative ? all & kCommutative : kCommutative) | (any & kNonFinite);
}

// `slots` must be a power of two for the mask to work, and larger than the number of used slots so
// that the search finds a free one. Each slot carries its tag, so no node is hashed again. The old
// index is released only after the copy, so a failed allocation leaves it usable.
void ExprPool::rebuild_index(size_t slots) {
  auto* fresh = static_cast<Slot*>(allocate_block(sizeof(Slot) * slots));
  std::fill_n(fresh, slots, Slot{0, kEmptySlot});
  const size_t mask = slots - 1;
  for (size_t k = 0; k < index_size_; ++k) {
    const Slot& s = index_[k];
    if (s.id == kEmptySlot) continue;
    size_t i = s.tag & mask;
    while (fresh[i].id != kEmptySlot) i = (i + 1) & mask;
    fresh[i] = s;
  }
  if (index_ != nullptr) free_block(index_);
  index_ = fresh;
  index_size_ = slots;
}

void ExprPool::reserve(uint64_t nodes) {
  nodes = std::min<uint64_t>(nodes, uint64_t(kEmptySlot));
  size_t slots = 1024;
  while (uint64_t(slots) * 3 < nodes * 4) slots *= 2;
  std::lock_guard<std::mutex> lock(mutex_);
  if (slots > index_size_) rebuild_index(slots);
}

// The caller must hold the mutex and index_ must exist. Returns the slot of the match or, with
// `found` set to kEmptySlot, the free slot where the node belongs. The loop ends because growth
// keeps part of the slots empty.
template <class Equal>
size_t ExprPool::probe_locked(uint32_t tag, const Header& key, Equal&& equal, ExprId& found) const {
  const size_t mask = index_size_ - 1;
  size_t i = tag & mask;
  for (; index_[i].id != kEmptySlot; i = (i + 1) & mask) {
    if (index_[i].tag != tag) continue;
    const ExprId id = index_[i].id;
    const Header& h = stored_header(id);
    if ((h.shape & ~kFlags) != key.shape || h.size != key.size || h.payload != key.payload) continue;
    // For a whole key `equal` is not called at all, which is why some callers can pass one that
    // returns false.
    if ((key.shape & kWhole) != 0 || equal(stored_entry(id).node)) {
      found = id;
      return i;
    }
  }
  found = kEmptySlot;
  return i;
}

// Takes the lock and forwards. Code that already holds mutex_ must call the _locked variant, since
// std::mutex cannot be locked twice by one thread.
template <class Equal, class Make>
ExprId ExprPool::find_or_insert(uint64_t hash, const Header& key, Equal&& equal, Make&& make) {
  std::lock_guard<std::mutex> lock(mutex_);
  return find_or_insert_locked(hash, key, equal, make);
}

template <class Equal, class Make>
ExprId ExprPool::find_or_insert_locked(uint64_t hash, const Header& key, Equal&& equal, Make&& make) {
  const uint32_t tag = fold_hash(hash);
  if (poisoned_) contract_fail("ExprPool index Mutex poisoned");
  try {
    if (index_ == nullptr) rebuild_index(1024);
    ExprId found;
    size_t i = probe_locked(tag, key, equal, found);
    if (found != kEmptySlot) return found;
    const uint64_t position = count_.load(std::memory_order_relaxed);
    // kEmptySlot marks free index slots, so it can never be handed out as an id.
    if (position >= uint64_t(kEmptySlot)) throw LimitExceeded("ExprPool: every ExprId is taken");
    // Everything that can fail happens before the node becomes visible.
    ExprNode n = make();
    Header stored = key;
    // Only a new node pays for the flag; its children are valid, so this
    // cannot throw and the pool stays unpoisoned.
    const uint32_t flags = compute_flags(n);
    stored.shape |= flags;
    // The pool-wide flags are raised before count_ is stored with release order, so a thread that
    // learns of this node through the count also sees the flag. mul_pair depends on that.
    if ((flags & kCommutative) == 0 && n.kind() == NodeKind::Symbol) {
      any_noncommutative_.store(true, std::memory_order_relaxed);
    }
    if ((flags & kNonFinite) != 0) any_non_finite_.store(true, std::memory_order_relaxed);
    // Checked before the entry is written. With 1024 slots, the insertion that would fill slot 769
    // doubles the index.
    if ((index_used_ + 1) * 4 > index_size_ * 3) {
      rebuild_index(index_size_ * 2);
      const size_t mask = index_size_ - 1;
      // The slot found earlier belongs to the old index. The node is known to be absent, so the
      // first free slot on its new probe path will do.
      for (i = tag & mask; index_[i].id != kEmptySlot; i = (i + 1) & mask) {
      }
    }
    // Shifting by the first segment's size makes the segment follow from the highest set bit:
    // position 0 lands in segment 0 at offset 0, and position 2^B (B being kFirstSegmentBits) in
    // segment 1 at offset 0.
    const uint64_t pos = position + (uint64_t(1) << kFirstSegmentBits);
    const int seg = segment_of(pos);
    const uint64_t offset = pos - (uint64_t(1) << (seg + kFirstSegmentBits));
    if (seg >= kSegmentCount || header_segments_[seg].load(std::memory_order_relaxed) == nullptr ||
        segments_[seg].load(std::memory_order_relaxed) == nullptr) {
      allocate_segment(seg);
    }
    new (segments_[seg].load(std::memory_order_relaxed) + offset) Entry{std::move(n)};
    header_segments_[seg].load(std::memory_order_relaxed)[offset] = stored;
    // Publication point: entry and header must be complete before this store. The index slot may
    // follow, as the index is used only under the mutex.
    count_.store(position + 1, std::memory_order_release);
    index_[i] = Slot{tag, static_cast<ExprId>(position)};
    ++index_used_;
    return static_cast<ExprId>(position);
  } catch (const ContractViolation&) {
    poisoned_ = true;
    throw;
  }
}

ExprId ExprPool::intern(ExprNode n) {
  // Children are validated before the lock: ids below len() never become
  // invalid, and a refused node must not poison the pool.
  check_children(n);
  // Key and hash are taken from n while it is still intact; the second lambda moves it out only
  // when it is really inserted.
  const Header key = header_of<Header>(n);
  return find_or_insert(
      n.hash(seeds_), key, [&](const ExprNode& stored) { return stored == n; }, [&] { return std::move(n); });
}

// Add and Mul by their (already ordered) list.
ExprId ExprPool::intern_id_list(NodeKind kind, std::vector<ExprId>& ids) {
  check_ids(ids.data(), ids.size());
  const Header key = list_header<Header>(kind, 0, ids);
  const uint64_t h = hash_id_list(seeds_, kind, 0, ids.data(), ids.size());
  auto equal = [&](const ExprNode& stored) {
    const auto& have = kind == NodeKind::Add ? stored.as<AddNode>().terms : stored.as<MulNode>().factors;
    return have == ids;
  };
  auto make = [&]() -> ExprNode {
    // `ids` belongs to the caller and is emptied only on insertion; if the node already exists,
    // the list is left as it was.
    if (kind == NodeKind::Add) return AddNode{std::move(ids)};
    return MulNode{std::move(ids)};
  };
  return find_or_insert(h, key, equal, make);
}

// Two-child Add, Mul and Pow, in the order given; the header decides equality.
ExprId ExprPool::intern_pair(NodeKind kind, ExprId a, ExprId b) {
  const ExprId ids[] = {a, b};
  check_ids(ids, 2);
  // Must equal what list_header or header_of produces for two children, and the hash must follow
  // the same split between lists and fixed fields. Otherwise add_pair(a, b) and add({a, b}) would
  // store two nodes.
  const Header key{shape_of(kind) | kWhole, 2, pair_payload(a, b)};
  const uint64_t h = kind == NodeKind::Pow ? hash_id_fields(seeds_, kind, ids, 2) : hash_id_list(seeds_, kind, 0, ids, 2);
  auto never = [](const ExprNode&) { return false; };
  auto make = [&]() -> ExprNode {
    switch (kind) {
      case NodeKind::Add: return AddNode{{a, b}};
      case NodeKind::Mul: return MulNode{{a, b}};
      default: return PowNode{a, b};
    }
  };
  return find_or_insert(h, key, never, make);
}

// --- constructors -------------------------------------------------------------

ExprId ExprPool::symbol(std::string_view name, Domain domain) { return symbol(name, domain, true); }

ExprId ExprPool::symbol(std::string_view name, Domain domain, bool commutative) {
  // Domain and commutativity belong to the identity, so the same name with another domain is a
  // different symbol.
  return intern(SymbolNode{std::string(name), domain, commutative});
}

bool ExprPool::symbol_name_taken_locked(const std::string& name) const {
  if (index_ == nullptr) return false;
  // The key includes domain and commutativity, so a name can be found only by probing all 6 * 2 =
  // 12 combinations.
  for (int d = 0; d < kDomainCount; ++d) {
    for (bool commutative : {true, false}) {
      const ExprNode n = SymbolNode{name, static_cast<Domain>(d), commutative};
      ExprId found;
      probe_locked(fold_hash(n.hash(seeds_)), header_of<Header>(n),
                   [&](const ExprNode& stored) { return stored == n; }, found);
      if (found != kEmptySlot) return true;
    }
  }
  return false;
}

ExprId ExprPool::fresh_symbol(std::string_view prefix, Domain domain, bool commutative) {
  // Held from the name search through the insertion, so no other thread can intern the chosen name
  // in between.
  std::lock_guard<std::mutex> lock(mutex_);
  if (poisoned_) contract_fail("ExprPool index Mutex poisoned");
  // Each prefix has its own counter, starting at 0. If t0 already exists in any domain, the first
  // fresh symbol for "t" is t1; the counter moves past used names, so they are not tried again.
  uint64_t& next = fresh_counters_[std::string(prefix)];
  std::string name;
  do {
    name = std::string(prefix) + std::to_string(next++);
  } while (symbol_name_taken_locked(name));
  ExprNode n = SymbolNode{std::move(name), domain, commutative};
  const Header key = header_of<Header>(n);
  return find_or_insert_locked(
      n.hash(seeds_), key, [&](const ExprNode& stored) { return stored == n; }, [&] { return std::move(n); });
}

// Infinity is an ordinary symbol with a fixed name and domain, so repeated calls on one pool
// return the same id.
ExprId ExprPool::pos_infinity() { return symbol(kInfinityName, Domain::Positive); }

ExprId ExprPool::integer_i64(int64_t value) {
  // The payload is the value's bit pattern, so -1 is stored as 2^64 - 1. This identifies the
  // integer completely, and the comparison callback is not needed.
  const Header key{shape_of(NodeKind::Integer) | kWhole, 0, static_cast<uint64_t>(value)};
  auto never = [](const ExprNode&) { return false; };
  return find_or_insert(hash_small_integer(seeds_, value), key, never,
                        [&]() -> ExprNode { return IntegerNode{BigInt(value)}; });
}

// A word-sized value takes integer_i64's path: the same node, without
// building one to look it up.
ExprId ExprPool::integer(BigInt value) {
  if (value.fits_i64()) return integer_i64(value.to_i64());
  return intern(IntegerNode{std::move(value)});
}

ExprId ExprPool::rational(BigInt num, BigInt den) {
  // Refused before the lock is taken, so this failure does not poison the pool.
  if (den.is_zero()) contract_fail("division by zero");
  return intern(RationalNode{BigRat(num, den)});
}

ExprId ExprPool::rational_i32(int32_t num, int32_t den) { return rational(BigInt(num), BigInt(den)); }

ExprId ExprPool::neg_rational(const BigInt& num, BigInt den) {
  // Negates a copy, because num is only borrowed from the caller.
  BigInt negated(num);
  return rational(std::move(negated.negate()), std::move(den));
}

ExprId ExprPool::float_(double value, uint32_t prec) {
  if (prec == 0) contract_fail("precision out of range");
  // 2^31 and beyond is refused whatever MPFR's own limit on this platform, so
  // a precision that a 32-bit MPFR cannot hold fails the same way everywhere.
  if (prec >= (uint32_t(1) << 31) || static_cast<mpfr_prec_t>(prec) > MPFR_PREC_MAX) contract_fail("overflow");
  return intern(FloatNode{BigFloat(value, static_cast<mpfr_prec_t>(prec))});
}

ExprId ExprPool::float_(BigFloat value) { return intern(FloatNode{std::move(value)}); }

ExprId ExprPool::add(std::vector<ExprId> terms) {
  // Sorting makes a + b and b + a the same node. Nothing is combined: repeated terms and numbers
  // stay as separate entries.
  sort_ids(terms);
  return intern_id_list(NodeKind::Add, terms);
}

ExprId ExprPool::add_pair(ExprId a, ExprId b) {
  return a <= b ? intern_pair(NodeKind::Add, a, b) : intern_pair(NodeKind::Add, b, a);
}

ExprId ExprPool::mul_pair(ExprId a, ExprId b) {
  // Only a pair out of order needs the flags. Since b < a, a valid a implies a valid b; if a is
  // out of range, the call falls through and intern_pair rejects it.
  if (b < a && contains(a)) {
    // contains() acquired a's publication and with it the flag as it stood
    // then, so a pool without non-commutative symbols needs no flag reads.
    const bool commutative =
        !any_noncommutative_.load(std::memory_order_relaxed) || (is_commutative(a) && is_commutative(b));
    if (commutative) return intern_pair(NodeKind::Mul, b, a);
  }
  return intern_pair(NodeKind::Mul, a, b);
}

ExprId ExprPool::mul(std::vector<ExprId> factors) {
  bool all_commutative = true;
  for (ExprId f : factors) {
    if (!is_commutative(f)) {
      all_commutative = false;
      break;
    }
  }
  // One non-commutative factor fixes the written order of the entire list, including the factors
  // that would commute.
  if (all_commutative) sort_ids(factors);
  return intern_id_list(NodeKind::Mul, factors);
}

ExprId ExprPool::pow(ExprId base, ExprId exponent) { return intern_pair(NodeKind::Pow, base, exponent); }

ExprId ExprPool::func(std::string name, std::vector<ExprId> args) {
  return intern(FuncNode{std::move(name), std::move(args)});
}

ExprId ExprPool::func(FunctionHead head, std::vector<ExprId> args) {
  // Other heads carry no name to store. For a built-in head the canonical name is used, so the
  // result is the same node as a call made with that name.
  if (!is_builtin_head(head)) contract_fail("ExprPool::func: a call needs a built-in head or a name");
  return intern(FuncNode{std::string(function_head_name(head)), std::move(args)});
}

ExprId ExprPool::piecewise(std::vector<std::pair<ExprId, ExprId>> branches, ExprId default_value) {
  return intern(PiecewiseNode{std::move(branches), default_value});
}

ExprId ExprPool::predicate(PredicateKind kind, std::vector<ExprId> args) {
  // Arguments keep the order given, so a = b and b = a are separate nodes, unlike the two orders
  // of a sum.
  return intern(PredicateNode{kind, std::move(args)});
}

// The bound variable is an ordinary child compared by id, so two quantified formulas that differ
// only in its name are different nodes.
ExprId ExprPool::forall(ExprId var, ExprId body) { return intern(ForallNode{var, body}); }
ExprId ExprPool::exists(ExprId var, ExprId body) { return intern(ExistsNode{var, body}); }
ExprId ExprPool::big_o(ExprId arg) { return intern(BigONode{arg}); }
ExprId ExprPool::root_sum(ExprId poly, ExprId var, ExprId body) { return intern(RootSumNode{poly, var, body}); }

}  // namespace quorvane
