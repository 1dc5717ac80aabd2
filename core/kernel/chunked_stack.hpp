// A stack stored in blocks that double in size: growing never moves an
// element, so a deep walk neither copies its frames nor reallocates one
// buffer again and again. The first block (64 elements) lives inside the stack
// itself, so a walk of depth 64 or less allocates nothing; a heap block taken
// and given back on every call would also make the allocator consolidate its
// free lists each time. Elements are default-initialised a block at
// a time (left unset where T allows, so a block of plain records costs no
// clearing) and stay constructed when the stack shrinks, keeping any buffers
// they own for reuse. The stack neither copies nor moves: elements keep their
// addresses for its life.
#pragma once

#include <bit>
#include <cstddef>

namespace quorvane {

template <class T, int kFirstBits = 6>
class ChunkedStack {
 public:
  ChunkedStack() noexcept { blocks_[0] = first_; }
  ~ChunkedStack() {
    for (size_t b = 1; b < blocks_used_; ++b) delete[] blocks_[b];
  }
  ChunkedStack(const ChunkedStack&) = delete;
  ChunkedStack& operator=(const ChunkedStack&) = delete;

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
    top_ = blocks_[p.block] + p.offset + 1;
    end_ = blocks_[p.block] + (kFirst << p.block);
  }

 private:
  static constexpr size_t kFirst = size_t(1) << kFirstBits;
  static constexpr size_t kMaxBlocks = 64 - kFirstBits;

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

  // Blocks are taken in order, so blocks_[0, blocks_used_) are the ones
  // there are; nothing else of blocks_ is read (and so none of it cleared).
  void next_block() {
    const size_t block = place(size_).block;
    if (block == blocks_used_) {
      blocks_[block] = new T[kFirst << block];  // default-initialised; freed by the destructor
      ++blocks_used_;
    }
    top_ = blocks_[block];
    end_ = top_ + (kFirst << block);
  }

  T first_[kFirst];
  T* blocks_[kMaxBlocks];
  size_t blocks_used_ = 1;
  size_t size_ = 0;
  T* top_ = nullptr;  // where the next element goes
  T* end_ = nullptr;  // the end of top_'s block
};

}  // namespace quorvane
