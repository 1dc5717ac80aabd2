// Where one large library operation runs, read from the memory left before
// it: on a helper thread, where a stop is heard during it (polled_call.hpp);
// here, deaf until it returns; or nowhere, refused at once. GMP and FLINT end
// the process when an allocation fails, so under an address-space limit the
// room an operation takes, and the room the helper thread maps beside it,
// decide before it starts.
//
// Contract:
// - place_for_large_operation(need, what) reads the room left
//   (memory_room.hpp) and returns Helper or Here, or throws AllocationRefused
//   (MemoryError in Python) naming `what` and the least room it would take:
//   Helper where the operation fits beside what its helper thread maps (an
//   abandoned operation must have been awaited first, so the room counts what
//   it held); else Here where it is brief and fits alone; else refused, at
//   once rather than after running deaf for as long as it takes.
//   large_operation_place(need, facts) is that decision on given facts.
// - What a helper thread maps beside the operation is polled_call.hpp's:
//   its stack, and at its first allocation a malloc arena of its own, until
//   a helper ran with its whole mappings (later helpers take those over).
//   GMP's few large allocations on numbers of millions of bits
//   (HelperAllocations::Few) need no arena: where less than one is left
//   beside the stack none can map while the operation runs, and the stack
//   is all the helper adds; where the arena's first mapping fits beside the
//   operation it maps for certain; between, one may map by chance, and
//   stays mapped after the operation, taking 64 MiB from later ones without
//   a helper counting as having run whole. The first helper's stack stays
//   mapped too. So a brief operation that fits runs here rather than leave
//   a chance arena or a first stack behind (where the operations that came
//   before all ran here, those that follow keep what they had). FLINT's polynomial arithmetic makes many small
//   allocations (HelperAllocations::Many), each a page where no arena takes
//   them: its helper runs only where the arena maps for certain.
#pragma once

#include <cstdint>

namespace quorvane {

// Always besides: the main thread's stack must still be able to grow (a
// stack that cannot grow under an address-space limit dies of SIGSEGV,
// which no check catches).
inline constexpr double kStackGrowthReserve = double(uint64_t(1) << 20);

enum class HelperAllocations { Few, Many };

// What a large operation takes: the bytes it holds at once on a helper
// thread (with the copies it takes there) and here, whether it is brief
// (it ends within about a second, so it may run here deaf where no helper
// fits), and how it allocates.
struct LargeOperationNeed {
  double helper_bytes;
  double here_bytes;
  bool brief;
  HelperAllocations allocations;
};

// The room left, whether a helper thread ran with its whole mappings, the
// size of a helper's stack, and whether one is kept mapped from a helper
// that ran.
struct HelperRoomFacts {
  double room;
  bool helper_ran;
  double stack_bytes;
  bool stack_kept;
};

enum class LargeOperationPlace { Helper, Here, Refused };

// The place, and for Refused the least room the operation would take (the
// refusal's figure: on a helper, or here where it is brief).
struct LargeOperationDecision {
  LargeOperationPlace place;
  double refused_bytes;
};

LargeOperationDecision large_operation_place(const LargeOperationNeed& need, const HelperRoomFacts& facts) noexcept;

// Helper or Here for the room left now; AllocationRefused where neither.
LargeOperationPlace place_for_large_operation(const LargeOperationNeed& need, const char* what);

}  // namespace quorvane
