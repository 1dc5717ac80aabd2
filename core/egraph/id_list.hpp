// A list of 32-bit ids that holds up to two in place, for the node and parent
// lists of e-classes: most classes of a large e-graph have one node and one or
// two parents, so most lists never allocate.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <utility>

namespace quorvane::egraph_detail {

class IdList {
 public:
  IdList() noexcept { inline_[0] = inline_[1] = 0; }
  ~IdList() { release(); }
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;
  IdList(IdList&& other) noexcept { take(other); }
  IdList& operator=(IdList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }

  uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  uint32_t* data() noexcept { return capacity_ > kInline ? heap_ : inline_; }
  const uint32_t* data() const noexcept { return capacity_ > kInline ? heap_ : inline_; }
  uint32_t* begin() noexcept { return data(); }
  uint32_t* end() noexcept { return data() + size_; }
  const uint32_t* begin() const noexcept { return data(); }
  const uint32_t* end() const noexcept { return data() + size_; }
  uint32_t operator[](uint32_t k) const noexcept { return data()[k]; }
  std::span<const uint32_t> span() const noexcept { return {data(), size_}; }

  void push_back(uint32_t id) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = id;
  }
  void append(std::span<const uint32_t> ids) {
    if (ids.empty()) return;
    if (size_ + ids.size() > capacity_) grow(size_ + static_cast<uint32_t>(ids.size()));
    std::memcpy(data() + size_, ids.data(), ids.size() * sizeof(uint32_t));
    size_ += static_cast<uint32_t>(ids.size());
  }
  // Keeps the first n ids (n <= size()).
  void truncate(uint32_t n) noexcept { size_ = n; }
  // Empties the list and gives its memory back.
  void clear_and_release() noexcept {
    release();
    size_ = 0;
    capacity_ = kInline;
  }

 private:
  static constexpr uint32_t kInline = 2;

  void release() noexcept {
    if (capacity_ > kInline) std::free(heap_);
  }
  void take(IdList& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (capacity_ > kInline) {
      heap_ = other.heap_;
    } else {
      inline_[0] = other.inline_[0];
      inline_[1] = other.inline_[1];
    }
    other.size_ = 0;
    other.capacity_ = kInline;
  }
  void grow(uint32_t needed) {
    uint64_t wanted = capacity_ * uint64_t{2};
    if (wanted < needed) wanted = needed;
    if (wanted > UINT32_MAX) throw std::bad_alloc();
    auto* fresh = static_cast<uint32_t*>(std::malloc(wanted * sizeof(uint32_t)));
    if (!fresh) throw std::bad_alloc();
    std::memcpy(fresh, data(), size_ * sizeof(uint32_t));
    release();
    heap_ = fresh;
    capacity_ = static_cast<uint32_t>(wanted);
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  union {
    uint32_t inline_[kInline];
    uint32_t* heap_;
  };
};

}  // namespace quorvane::egraph_detail
