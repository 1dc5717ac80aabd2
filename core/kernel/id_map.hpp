// A hash map keyed by node id, for the per-call memos of the walks.
//
// Contract:
// - Open addressing with linear probing in one array of (id, value) slots, a
//   power of two long and at most half full; no allocation per entry, so a
//   memo of a walk costs a few regrowths, not a node per entry.
// - The id 0xFFFFFFFF marks a free slot: the pool never issues it (ids are
//   dense from 0 and fewer than 2^32). Inserting it is a ContractViolation;
//   find never finds it.
// - A reference or pointer to a value is valid until the next insertion (a
//   regrowth moves every value); a visitor whose frames keep pointers to
//   their children's results needs IdMemo's node map instead.
// - No erase: the memos only grow within a call.
// - V is default-constructible (free slots hold a default value).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"
#include "core/kernel/node.hpp"

namespace quorvane {

template <class V>
class IdMap {
 public:
  IdMap() = default;

  size_t size() const noexcept { return used_; }
  bool empty() const noexcept { return used_ == 0; }
  void clear() noexcept {
    slots_.clear();
    used_ = 0;
    shift_ = 64;
  }
  // Room for `n` entries without regrowing.
  void reserve(size_t n) {
    size_t want = kMinSlots;
    while (want < 2 * n) want *= 2;
    if (want > slots_.size()) regrow(want);
  }

  V* find(ExprId id) noexcept {
    if (slots_.empty() || id == kFree) return nullptr;
    for (size_t i = home(id);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.id == id) return &s.value;
      if (s.id == kFree) return nullptr;
    }
  }
  const V* find(ExprId id) const noexcept { return const_cast<IdMap*>(this)->find(id); }
  bool contains(ExprId id) const noexcept { return find(id) != nullptr; }

  // The value of `id`, inserted as V(args...) when absent; whether it was.
  template <class... Args>
  std::pair<V*, bool> try_emplace(ExprId id, Args&&... args) {
    if (id == kFree) [[unlikely]] contract_fail("IdMap: the free-slot id is not a node id");
    if (2 * (used_ + 1) > slots_.size()) regrow(slots_.empty() ? kMinSlots : 2 * slots_.size());
    for (size_t i = home(id);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.id == id) return {&s.value, false};
      if (s.id == kFree) {
        s.id = id;
        s.value = V(std::forward<Args>(args)...);
        ++used_;
        return {&s.value, true};
      }
    }
  }
  V& operator[](ExprId id) { return *try_emplace(id).first; }
  // Whether pred(id, value) holds for some entry (in no particular order).
  template <class Pred>
  bool any_of(Pred&& pred) const {
    for (const Slot& s : slots_) {
      if (s.id != kFree && pred(s.id, s.value)) return true;
    }
    return false;
  }
  // Calls fn(id, value) for every entry (in no particular order).
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (const Slot& s : slots_) {
      if (s.id != kFree) fn(s.id, s.value);
    }
  }
  V& insert_or_assign(ExprId id, V value) {
    auto [v, inserted] = try_emplace(id);
    *v = std::move(value);
    return *v;
  }

 private:
  static constexpr ExprId kFree = 0xFFFFFFFFu;
  static constexpr size_t kMinSlots = 16;
  struct Slot {
    ExprId id = kFree;
    V value{};
  };

  size_t mask() const noexcept { return slots_.size() - 1; }
  // Fibonacci hashing: the top bits of id · 2^64/φ spread dense ids evenly.
  size_t home(ExprId id) const noexcept { return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> shift_); }

  void regrow(size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    shift_ = 64 - std::countr_zero(slots);
    for (Slot& s : old) {
      if (s.id == kFree) continue;
      size_t i = home(s.id);
      while (slots_[i].id != kFree) i = (i + 1) & mask();
      slots_[i].id = s.id;
      slots_[i].value = std::move(s.value);
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  int shift_ = 64;
};

}  // namespace quorvane
