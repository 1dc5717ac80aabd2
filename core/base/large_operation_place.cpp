#include "core/base/large_operation_place.hpp"

#include <algorithm>

#include "core/base/memory_room.hpp"
#include "core/base/polled_call.hpp"

namespace quorvane {

namespace {

// The room a helper thread started now takes beside an operation that holds
// `bytes` on it, and whether it leaves a mapping behind that a later
// operation loses and no later decision counts: a malloc arena mapped only
// by chance (64 MiB, without a helper counting as having run whole), or the
// first helper's stack.
struct HelperShare {
  double beside;
  bool leaves_mapping;
};

HelperShare helper_share(double bytes, const LargeOperationNeed& need, const HelperRoomFacts& facts) {
  if (facts.helper_ran) return {0.0, false};
  const double stack = facts.stack_bytes + kHelperThreadSlack;
  if (need.allocations == HelperAllocations::Many) {
    // Its arena must map for certain (its first mapping after the stack)
    // and stay beside the operation.
    return {std::max(stack + kMallocArenaBytes, stack + 2.0 * kMallocArenaBytes - bytes), false};
  }
  // The helper's first allocation comes after its stack is mapped: where
  // less than an arena is left beside the stack, none can map while the
  // operation runs (it only takes room). Where the arena's first mapping
  // fits beside the operation, the helper maps it for certain and later
  // helpers take it over; between, one may map by chance.
  if (facts.room - facts.stack_bytes < kMallocArenaBytes) return {stack, !facts.stack_kept};
  const double whole = stack + 2.0 * kMallocArenaBytes;
  if (facts.room >= bytes + whole) return {whole, false};
  return {stack + kMallocArenaBytes, true};
}

}  // namespace

LargeOperationDecision large_operation_place(const LargeOperationNeed& need, const HelperRoomFacts& facts) noexcept {
  const double on_helper = kStackGrowthReserve + need.helper_bytes;
  const HelperShare share = helper_share(on_helper, need, facts);
  const double here = kStackGrowthReserve + need.here_bytes;
  const bool fits_here = facts.room >= here;
  // A brief operation runs here rather than leave such a mapping behind.
  if (facts.room >= on_helper + share.beside && !(share.leaves_mapping && need.brief && fits_here)) {
    return {LargeOperationPlace::Helper, 0.0};
  }
  if (need.brief) {
    if (fits_here) return {LargeOperationPlace::Here, 0.0};
    return {LargeOperationPlace::Refused, here};
  }
  return {LargeOperationPlace::Refused, on_helper + share.beside};
}

LargeOperationPlace place_for_large_operation(const LargeOperationNeed& need, const char* what) {
  const uint64_t room = allocatable_bytes();
  // Neither limit can be read: nothing to set aside, as every check here.
  if (room == UINT64_MAX) return LargeOperationPlace::Helper;
  const LargeOperationDecision decision =
      large_operation_place(need, {static_cast<double>(room), helper_thread_ran(), helper_thread_stack_bytes(),
                                   helper_stack_kept()});
  if (decision.place == LargeOperationPlace::Refused) refuse_allocation(decision.refused_bytes, what, room);
  return decision.place;
}

}  // namespace quorvane
