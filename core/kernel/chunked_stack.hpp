// A stack stored in blocks that double in size: growing never moves an
// element, so a deep walk neither copies its frames nor reallocates one
// buffer again and again, and a shallow one allocates one small block.
// Elements are default-initialised a block at a time (left unset where T
// allows, so a block of plain records costs no clearing) and stay constructed
// when the stack shrinks, keeping any buffers they own for reuse.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

namespace quorvane {

template <class T, int kFirstBits = 4>
class ChunkedStack {
 public:
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  T& operator[](size_t i) noexcept {
    const Place p = place(i);
    return blocks_[p.block][p.offset];
  }
  const T& operator[](size_t i) const noexcept {
    const Place p = place(i);
    return blocks_[p.block][p.offset];
  }

  // One more element: a constructed one, left as it was when last used.
  T& grow() {
    if (top_ == end_) next_block();
    ++size_;
    return *top_++;
  }
  void push_back(const T& value) { grow() = value; }
  // Drops the elements from position n on (they stay constructed).
  void truncate(size_t n) noexcept {
    if (n >= size_) return;
    size_ = n;
    if (n == 0) {
      top_ = end_ = nullptr;
      return;
    }
    const Place p = place(n - 1);
    T* block = blocks_[p.block].get();
    top_ = block + p.offset + 1;
    end_ = block + (kFirst << p.block);
  }

 private:
  static constexpr size_t kFirst = size_t(1) << kFirstBits;

  // Block b holds kFirst << b elements, from position kFirst * (2^b - 1) on.
  struct Place {
    size_t block;
    size_t offset;
  };
  static Place place(size_t i) noexcept {
    const size_t pos = i + kFirst;
    const size_t block = size_t(std::bit_width(pos)) - 1 - kFirstBits;
    return {block, pos - (kFirst << block)};
  }

  void next_block() {
    const size_t block = place(size_).block;
    if (block == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kFirst << block));
    top_ = blocks_[block].get();
    end_ = top_ + (kFirst << block);
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
  T* top_ = nullptr;  // where the next element goes
  T* end_ = nullptr;  // the end of top_'s block
};

}  // namespace quorvane
