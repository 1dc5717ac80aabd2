// Where a large operation runs for the room left: on a helper thread where it
// fits beside what the helper maps (its stack; a malloc arena wherever one
// can still be mapped, unless a helper kept its mappings), unless it is brief
// and the helper would map an arena only by chance; here where only it fits
// and it is brief; refused at once otherwise. Each row sits on one side
// of a boundary, a MiB from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/large_operation_place.hpp"
#include "core/base/polled_call.hpp"

namespace quorvane {
namespace {

constexpr double kMiB = double(uint64_t(1) << 20);
// A helper's stack and slack under the usual 8 MiB stack limit.
constexpr double kStack = 8 * kMiB;
constexpr double kBeside = kStack + kHelperThreadSlack;

struct PlaceCase {
  std::string name;
  LargeOperationNeed need;
  HelperRoomFacts facts;
  LargeOperationPlace place;
  double refused_bytes;  // for Refused: the figure the refusal names
};

LargeOperationNeed few(double mib, bool brief) { return {mib * kMiB, mib * kMiB, brief, HelperAllocations::Few}; }

TEST(LargeOperationPlace, DecidesByTheRoomAHelperTakesBesideTheOperation) {
  const double op = 20 * kMiB + kStackGrowthReserve;  // 20 MiB and the caller's stack
  const std::vector<PlaceCase> cases = {
      // Once a helper kept its mappings, later ones map nothing.
      {"helper ran, fits", few(20, false), {op, true, kStack, false}, LargeOperationPlace::Helper, 0},
      {"helper ran, does not fit", few(20, false), {op - kMiB, true, kStack, false}, LargeOperationPlace::Refused, op},
      // With an arena's room left one may be mapped (for certain where its
      // first mapping fits, else by chance): the helper takes it beside.
      {"arena beside, fits", few(20, false), {op + kBeside + kMallocArenaBytes, false, kStack, false},
       LargeOperationPlace::Helper, 0},
      {"arena beside, long: refused", few(20, false), {op + kBeside + kMallocArenaBytes - kMiB, false, kStack, false},
       LargeOperationPlace::Refused, op + kBeside + kMallocArenaBytes},
      {"arena beside, brief: here", few(20, true), {op + kBeside + kMallocArenaBytes - kMiB, false, kStack, false},
       LargeOperationPlace::Here, 0},
      // A helper that maps an arena only by chance keeps it after the
      // operation, 64 MiB gone from later ones: a brief one runs here.
      {"chance arena, brief: here", few(20, true), {op + kBeside + kMallocArenaBytes, false, kStack, false},
       LargeOperationPlace::Here, 0},
      {"arena for certain, brief: helper", few(20, true), {op + kBeside + 2 * kMallocArenaBytes, false, kStack, false},
       LargeOperationPlace::Helper, 0},
      {"arena for certain, long: helper", few(20, false), {op + kBeside + 2 * kMallocArenaBytes, false, kStack, false},
       LargeOperationPlace::Helper, 0},
      // The helper's first allocation follows its stack: with an arena's
      // room left before the stack and less after it, none can be mapped
      // (at 64 MiB left it was counted, and operations of 20 MiB ran deaf).
      {"arena after the stack, long: refused", few(20, false), {kStack + kMallocArenaBytes, false, kStack, false},
       LargeOperationPlace::Refused, op + kBeside + kMallocArenaBytes},
      {"an arena before the stack only", few(20, false), {kStack + kMallocArenaBytes - kMiB, false, kStack, false},
       LargeOperationPlace::Helper, 0},
      {"64 MiB left", few(20, false), {kMallocArenaBytes, false, kStack, false}, LargeOperationPlace::Helper, 0},
      // Under an arena's room none can be mapped: the stack is all.
      {"no arena can map, fits", few(20, false), {kMallocArenaBytes - kMiB, false, kStack, false},
       LargeOperationPlace::Helper, 0},
      {"no arena can map, just fits", few(20, false), {op + kBeside, false, kStack, false}, LargeOperationPlace::Helper,
       0},
      {"no arena can map, long: refused", few(20, false), {op + kBeside - kMiB, false, kStack, false},
       LargeOperationPlace::Refused, op + kBeside},
      {"no arena can map, brief: here", few(20, true), {op + kBeside - kMiB, false, kStack, false},
       LargeOperationPlace::Here, 0},
      // The first helper's stack stays mapped: a brief operation runs here
      // rather than take it from later ones, until a helper kept one.
      {"no arena can map, brief, first stack: here", few(20, true), {op + kBeside, false, kStack, false},
       LargeOperationPlace::Here, 0},
      {"no arena can map, brief, stack kept: helper", few(20, true), {op + kBeside, false, kStack, true},
       LargeOperationPlace::Helper, 0},
      {"brief, not even alone", few(20, true), {op - kMiB, false, kStack, false}, LargeOperationPlace::Refused, op},
      // A larger stack limit makes larger helper stacks.
      {"64 MiB stacks", few(20, false), {op + 8 * kMiB + kBeside, false, 64 * kMiB, false},
       LargeOperationPlace::Refused, op + 64 * kMiB + kHelperThreadSlack},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LargeOperationDecision d = large_operation_place(c.need, c.facts);
    EXPECT_EQ(d.place, c.place);
    if (c.place == LargeOperationPlace::Refused) {
      EXPECT_DOUBLE_EQ(d.refused_bytes, c.refused_bytes);
    }
  }
}

// FLINT's many small allocations each take a page without an arena, so its
// helper runs only where the arena's first mapping fits after the stack; run
// here an operation takes none of the copies a helper works on.
TEST(LargeOperationPlace, ManySmallAllocationsWantTheArenaForCertain) {
  const LargeOperationNeed small{10 * kMiB, 6 * kMiB, true, HelperAllocations::Many};
  const double first_mapping = kBeside + 2 * kMallocArenaBytes;
  EXPECT_EQ(large_operation_place(small, {first_mapping, false, kStack, false}).place, LargeOperationPlace::Helper);
  EXPECT_EQ(large_operation_place(small, {first_mapping - kMiB, false, kStack, false}).place, LargeOperationPlace::Here);
  EXPECT_EQ(large_operation_place(small, {first_mapping - kMiB, true, kStack, false}).place, LargeOperationPlace::Helper);

  // Past the arena's first mapping, the arena it keeps beside the operation.
  const LargeOperationNeed large{100 * kMiB, 80 * kMiB, false, HelperAllocations::Many};
  const double beside_large = 100 * kMiB + kStackGrowthReserve + kBeside + kMallocArenaBytes;
  EXPECT_EQ(large_operation_place(large, {beside_large, false, kStack, false}).place, LargeOperationPlace::Helper);
  const LargeOperationDecision refused = large_operation_place(large, {beside_large - kMiB, false, kStack, false});
  EXPECT_EQ(refused.place, LargeOperationPlace::Refused);
  EXPECT_DOUBLE_EQ(refused.refused_bytes, beside_large);

  // Brief: here on its own bytes, without the copies.
  const LargeOperationNeed brief{100 * kMiB, 80 * kMiB, true, HelperAllocations::Many};
  EXPECT_EQ(large_operation_place(brief, {81 * kMiB + kStackGrowthReserve, false, kStack, false}).place,
            LargeOperationPlace::Here);
  const LargeOperationDecision short_of_room = large_operation_place(brief, {80 * kMiB, false, kStack, false});
  EXPECT_EQ(short_of_room.place, LargeOperationPlace::Refused);
  EXPECT_DOUBLE_EQ(short_of_room.refused_bytes, 80 * kMiB + kStackGrowthReserve);
}

TEST(LargeOperationPlace, TheHelperStackIsTheDefaultThreadStack) {
  // The C library's default is at least a page and its guard; the first
  // helper's mappings add the arena's first mapping and the slack.
  EXPECT_GE(helper_thread_stack_bytes(), 4096.0);
  EXPECT_DOUBLE_EQ(helper_thread_mappings(),
                   helper_thread_stack_bytes() + 2 * kMallocArenaBytes + kHelperThreadSlack);
}

}  // namespace
}  // namespace quorvane
