#include "kernel/pool.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <random>

namespace quorvane {

void contract_fail(const std::string& message) { throw ContractViolation(message); }

namespace {

const char kOutOfRange[] = "ExprPool: ExprId out of range";
const char kInfinityName[] = "\xE2\x88\x9E";  // U+221E

// Seeds are drawn from a per-thread generator, itself seeded once from the OS.
HashSeeds draw_seeds() {
  thread_local uint64_t state = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ uint64_t(rd()) ^ 0x243f6a8885a308d3ULL;
  }();
  auto next = [] {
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

}  // namespace

struct ExprPool::Entry {
  ExprNode node;
  bool commutative;
};

ExprPool::ExprPool() : seeds_(draw_seeds()) {
  for (auto& s : segments_) s.store(nullptr, std::memory_order_relaxed);
}

ExprPool::~ExprPool() {
  uint64_t n = count_.load(std::memory_order_acquire);
  for (int seg = 0; seg < kSegmentCount; ++seg) {
    Entry* base = segments_[seg].load(std::memory_order_acquire);
    if (base == nullptr) break;
    uint64_t first = (uint64_t(1) << (seg + kFirstSegmentBits)) - (uint64_t(1) << kFirstSegmentBits);
    uint64_t size = uint64_t(1) << (seg + kFirstSegmentBits);
    for (uint64_t i = 0; i < size && first + i < n; ++i) base[i].~Entry();
    ::operator delete(static_cast<void*>(base), std::align_val_t(alignof(Entry)));
  }
}

const ExprPool::Entry& ExprPool::entry(ExprId id) const {
  if (uint64_t(id) >= count_.load(std::memory_order_acquire)) contract_fail(kOutOfRange);
  uint64_t pos = uint64_t(id) + (uint64_t(1) << kFirstSegmentBits);
  int seg = std::bit_width(pos) - 1 - kFirstSegmentBits;
  uint64_t offset = pos - (uint64_t(1) << (seg + kFirstSegmentBits));
  return segments_[seg].load(std::memory_order_acquire)[offset];
}

const ExprNode& ExprPool::node(ExprId id) const { return entry(id).node; }

bool ExprPool::is_commutative(ExprId id) const { return entry(id).commutative; }

ExprPool::Entry* ExprPool::slot_for_new_entry(uint64_t position) {
  uint64_t pos = position + (uint64_t(1) << kFirstSegmentBits);
  int seg = std::bit_width(pos) - 1 - kFirstSegmentBits;
  if (seg >= kSegmentCount) throw std::length_error("capacity overflow");
  uint64_t offset = pos - (uint64_t(1) << (seg + kFirstSegmentBits));
  Entry* base = segments_[seg].load(std::memory_order_relaxed);
  if (base == nullptr) {
    size_t size = size_t(1) << (seg + kFirstSegmentBits);
    base = static_cast<Entry*>(::operator new(sizeof(Entry) * size, std::align_val_t(alignof(Entry))));
    segments_[seg].store(base, std::memory_order_release);
  }
  return base + offset;
}

void ExprPool::check_children(const ExprNode& n) const {
  const uint64_t limit = count_.load(std::memory_order_acquire);
  n.for_each_child([&](ExprId c) {
    if (uint64_t(c) >= limit) contract_fail(kOutOfRange);
  });
}

bool ExprPool::compute_commutative(const ExprNode& n) const {
  switch (n.kind()) {
    case NodeKind::Symbol:
      return n.as<SymbolNode>().commutative;
    case NodeKind::RootSum: {
      // The bound variable does not make the sum non-commutative.
      const auto& r = n.as<RootSumNode>();
      return is_commutative(r.poly) && is_commutative(r.body);
    }
    default: {
      bool all = true;
      n.for_each_child([&](ExprId c) {
        if (all && !is_commutative(c)) all = false;
      });
      return all;
    }
  }
}

void ExprPool::grow_index() {
  size_t new_size = index_.empty() ? 1024 : index_.size() * 2;
  std::vector<Slot> fresh(new_size, Slot{0, kEmptySlot});
  const size_t mask = new_size - 1;
  for (const Slot& s : index_) {
    if (s.id == kEmptySlot) continue;
    size_t i = s.hash & mask;
    while (fresh[i].id != kEmptySlot) i = (i + 1) & mask;
    fresh[i] = s;
  }
  index_.swap(fresh);
}

ExprId ExprPool::intern(ExprNode n) {
  // Children are validated before the lock: ids below len() never become
  // invalid, and a refused node must not poison the pool.
  check_children(n);
  const uint64_t h = n.hash(seeds_);

  std::lock_guard<std::mutex> lock(mutex_);
  if (poisoned_) contract_fail("ExprPool index Mutex poisoned");
  try {
    if (!index_.empty()) {
      const size_t mask = index_.size() - 1;
      for (size_t i = h & mask; index_[i].id != kEmptySlot; i = (i + 1) & mask) {
        if (index_[i].hash == h && entry(index_[i].id).node == n) return index_[i].id;
      }
    }
    const uint64_t position = count_.load(std::memory_order_relaxed);
    if (position >= uint64_t(kEmptySlot)) throw LimitExceeded("ExprPool: every ExprId is taken");
    // Only a new node pays for the flag; its children are valid, so this
    // cannot throw and the pool stays unpoisoned.
    const bool commutative = compute_commutative(n);
    // Everything that can fail happens before the node becomes visible.
    if ((index_used_ + 1) * 4 > index_.size() * 3) grow_index();
    Entry* e = slot_for_new_entry(position);
    new (e) Entry{std::move(n), commutative};
    count_.store(position + 1, std::memory_order_release);
    const size_t mask = index_.size() - 1;
    size_t i = h & mask;
    while (index_[i].id != kEmptySlot) i = (i + 1) & mask;
    index_[i] = Slot{h, static_cast<ExprId>(position)};
    ++index_used_;
    return static_cast<ExprId>(position);
  } catch (const ContractViolation&) {
    poisoned_ = true;
    throw;
  }
}

std::vector<ExprId> ExprPool::children(ExprId id) const {
  const ExprNode& n = node(id);
  switch (n.kind()) {
    case NodeKind::Add: return n.as<AddNode>().terms;
    case NodeKind::Mul: return n.as<MulNode>().factors;
    case NodeKind::Pow: return {n.as<PowNode>().base, n.as<PowNode>().exponent};
    case NodeKind::Func: return n.as<FuncNode>().args;
    default: return {};
  }
}

bool ExprPool::is_symbol(ExprId id) const { return node(id).kind() == NodeKind::Symbol; }

bool ExprPool::is_neg_one(ExprId id) const {
  const auto* i = node(id).get_if<IntegerNode>();
  return i != nullptr && mpz_cmp_si(i->value.get(), -1) == 0;
}

bool ExprPool::is_two(ExprId id) const {
  const auto* i = node(id).get_if<IntegerNode>();
  return i != nullptr && mpz_cmp_si(i->value.get(), 2) == 0;
}

bool ExprPool::is_zero(ExprId id) const {
  const auto* i = node(id).get_if<IntegerNode>();
  return i != nullptr && i->value.is_zero();
}

bool ExprPool::is_pos_infinity(ExprId id) const {
  const auto* s = node(id).get_if<SymbolNode>();
  return s != nullptr && s->name == kInfinityName;
}

bool ExprPool::is_sin_call(ExprId id) const {
  const auto* f = node(id).get_if<FuncNode>();
  return f != nullptr && f->name == "sin";
}

bool ExprPool::is_exp_of(ExprId id, ExprId x) const {
  auto arg = unary_call_arg(id, "exp");
  return arg.has_value() && *arg == x;
}

std::optional<ExprId> ExprPool::unary_call_arg(ExprId id, std::string_view name) const {
  const auto* f = node(id).get_if<FuncNode>();
  if (f == nullptr || f->args.size() != 1 || f->name != name) return std::nullopt;
  return f->args[0];
}

std::optional<BigInt> ExprPool::integer_value(ExprId id) const {
  const auto* i = node(id).get_if<IntegerNode>();
  if (i == nullptr) return std::nullopt;
  return i->value;
}

std::optional<int64_t> ExprPool::as_i64(ExprId id) const {
  const auto* i = node(id).get_if<IntegerNode>();
  if (i == nullptr || !i->value.fits_i64()) return std::nullopt;
  return i->value.to_i64();
}

std::optional<std::string> ExprPool::symbol_name(ExprId id) const {
  const auto* s = node(id).get_if<SymbolNode>();
  if (s == nullptr) return std::nullopt;
  return s->name;
}

std::string ExprPool::symbol_name_or_x(ExprId id) const { return symbol_name(id).value_or("x"); }
std::string ExprPool::symbol_name_or_empty(ExprId id) const { return symbol_name(id).value_or(""); }
namespace {

// A Symbol's name, else the prefix followed by the decimal digits of n.
std::string name_or_numbered(const ExprPool& pool, ExprId id, char prefix, uint64_t n) {
  if (const auto* s = pool.node(id).get_if<SymbolNode>()) return s->name;
  std::string fallback(1, prefix);
  fallback += std::to_string(n);
  return fallback;
}

}  // namespace

std::string ExprPool::symbol_name_or_param(ExprId id, uint64_t n) const {
  return name_or_numbered(*this, id, 'p', n);
}
std::string ExprPool::symbol_name_or_x_n(ExprId id, uint64_t n) const {
  return name_or_numbered(*this, id, 'x', n);
}
std::string ExprPool::symbol_name_or_y_n(ExprId id, uint64_t n) const {
  return name_or_numbered(*this, id, 'y', n);
}

// --- constructors -------------------------------------------------------------

ExprId ExprPool::symbol(std::string_view name, Domain domain) { return symbol(name, domain, true); }

ExprId ExprPool::symbol(std::string_view name, Domain domain, bool commutative) {
  return intern(SymbolNode{std::string(name), domain, commutative});
}

ExprId ExprPool::pos_infinity() { return symbol(kInfinityName, Domain::Positive); }

ExprId ExprPool::integer_i64(int64_t value) { return intern(IntegerNode{BigInt(value)}); }

ExprId ExprPool::integer(BigInt value) { return intern(IntegerNode{std::move(value)}); }

ExprId ExprPool::rational(BigInt num, BigInt den) {
  if (den.is_zero()) contract_fail("division by zero");
  return intern(RationalNode{BigRat(num, den)});
}

ExprId ExprPool::rational_i32(int32_t num, int32_t den) { return rational(BigInt(num), BigInt(den)); }

ExprId ExprPool::neg_rational(const BigInt& num, BigInt den) {
  BigInt negated(num);
  mpz_neg(negated.get_mutable(), negated.get());
  return rational(std::move(negated), std::move(den));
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
  sort_ids(terms);
  return intern(AddNode{std::move(terms)});
}

ExprId ExprPool::mul(std::vector<ExprId> factors) {
  bool all_commutative = true;
  for (ExprId f : factors) {
    if (!is_commutative(f)) {
      all_commutative = false;
      break;
    }
  }
  if (all_commutative) sort_ids(factors);
  return intern(MulNode{std::move(factors)});
}

ExprId ExprPool::pow(ExprId base, ExprId exponent) { return intern(PowNode{base, exponent}); }

ExprId ExprPool::func(std::string name, std::vector<ExprId> args) {
  return intern(FuncNode{std::move(name), std::move(args)});
}

ExprId ExprPool::piecewise(std::vector<std::pair<ExprId, ExprId>> branches, ExprId default_value) {
  return intern(PiecewiseNode{std::move(branches), default_value});
}

ExprId ExprPool::predicate(PredicateKind kind, std::vector<ExprId> args) {
  return intern(PredicateNode{kind, std::move(args)});
}

ExprId ExprPool::forall(ExprId var, ExprId body) { return intern(ForallNode{var, body}); }
ExprId ExprPool::exists(ExprId var, ExprId body) { return intern(ExistsNode{var, body}); }
ExprId ExprPool::big_o(ExprId arg) { return intern(BigONode{arg}); }
ExprId ExprPool::root_sum(ExprId poly, ExprId var, ExprId body) { return intern(RootSumNode{poly, var, body}); }

// --- free functions -------------------------------------------------------------

bool has_noncommutative_symbol(const ExprPool& pool, ExprId id) { return !pool.is_commutative(id); }

std::vector<ExprId> collect_free_symbols(const ExprPool& pool, ExprId id, std::set<ExprId>& symbols) {
  const ExprNode& n = pool.node(id);
  if (n.kind() == NodeKind::Symbol) {
    symbols.insert(id);
    return {};
  }
  std::vector<ExprId> out;
  n.for_each_child([&](ExprId c) { out.push_back(c); });
  return out;
}

}  // namespace quorvane
