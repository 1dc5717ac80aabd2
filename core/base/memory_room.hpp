// The memory a process may still take, read before an allocation that user
// input sizes: GMP and FLINT stop the process when one of theirs fails, so a
// call whose estimate does not fit is refused first, with MemoryError.
#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace quorvane {

// Estimates below this many bytes pass without reading the limits: the
// polynomial arithmetic of everyday input never pays for the check.
inline constexpr double kUncheckedAllocationBytes = double(uint64_t(1) << 26);

// A refused allocation: a std::bad_alloc (MemoryError in Python) whose text
// names what would have been allocated and the room left.
class AllocationRefused : public std::bad_alloc {
 public:
  explicit AllocationRefused(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The bytes this process may still allocate: the address space left under
// its RLIMIT_AS soft limit (the limit less the mapped size), and no more
// than the machine's memory and swap less the resident size. UINT64_MAX
// when neither can be read.
uint64_t allocatable_bytes();

// Throws AllocationRefused, naming `what`, when `bytes` (an estimate that
// bounds what the next step allocates) exceed allocatable_bytes(). Estimates
// below `checked_from` bytes pass unread: a caller whose steps come one after
// another, each small but together past a tight limit (the multivariate
// arithmetic of an elimination), reads smaller ones.
void require_allocatable(double bytes, const char* what, double checked_from = kUncheckedAllocationBytes);

// Throws AllocationRefused naming `what`, its `bytes` and the `room` read
// for the decision that refused it.
[[noreturn]] void refuse_allocation(double bytes, const char* what, uint64_t room);

// The text of an allocation that failed unchecked (an operator new of the
// C++ library, too small to be estimated first, met the limit): the room
// left once the computation has unwound, so the MemoryError still says how
// tight the limit was.
std::string failed_allocation_text();

// The room of a structure that grows by small items, one at a time (a
// walk's memo: a ball, or a quotient of polynomials, per node reached):
// every kGrowthCheckItems items it asks for the room of as many more, so
// that a structure too large for the memory left is refused
// (AllocationRefused) near the limit instead of meeting it inside GMP, MPFR
// or FLINT, which end the process. A structure of fewer items never reads
// the limits; a larger one reads them once per kGrowthCheckItems items, far
// less often than it allocates.
class GrowthRoom {
 public:
  static constexpr uint64_t kGrowthCheckItems = 1024;

  // `item_bytes` bounds one item with its share of the structure;
  // `what` names the structure in the refusal and must outlive this.
  GrowthRoom(double item_bytes, const char* what) noexcept : item_bytes_(item_bytes), what_(what) {}

  void add() {
    if (++items_ % kGrowthCheckItems == 0) require_room();
  }

 private:
  void require_room() const;

  double item_bytes_;
  const char* what_;
  uint64_t items_ = 0;
};

}  // namespace quorvane
