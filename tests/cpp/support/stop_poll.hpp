// A Budget poll for tests: asks to stop at its n-th call and counts its calls;
// and the two checks every budgeted entry point gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/budget.hpp"

namespace quorvane::testing {

struct StopAtPoll {
  int calls = 0;
  int stop_at;
  static bool poll(void* self) {
    auto* s = static_cast<StopAtPoll*>(self);
    return ++s->calls >= s->stop_at;
  }
};

// Whether `call`, given a budget that polls at every unit and asks to stop at
// its first poll, ends with Interrupted: the entry point hands its budget on.
inline bool stops_at_first_poll(const std::function<void(Budget*)>& call) {
  StopAtPoll stop{0, 1};
  Budget budget(Budget::kUnlimited, StopAtPoll::poll, &stop, 1);
  try {
    call(&budget);
  } catch (const Interrupted&) {
    return stop.calls == 1;
  }
  return false;
}

// The units `call` charges to a budget that never stops.
inline uint64_t units_charged(const std::function<void(Budget*)>& call) {
  Budget counting;
  call(&counting);
  return counting.used();
}

// The checks of an entry point that takes a budget, `call` giving its result
// as a text: a poll that asks to stop ends it with Interrupted, and a budget
// that never stops leaves the result as it is without one.
inline void expect_budget_handed_on(const std::function<std::string(Budget*)>& call) {
  EXPECT_TRUE(stops_at_first_poll([&](Budget* b) { call(b); }));
  std::string counted;
  units_charged([&](Budget* b) { counted = call(b); });
  EXPECT_EQ(counted, call(nullptr));
}

}  // namespace quorvane::testing
