// A Budget poll for tests: asks to stop at its n-th call and counts its calls.
#pragma once

namespace quorvane::testing {

struct StopAtPoll {
  int calls = 0;
  int stop_at;
  static bool poll(void* self) {
    auto* s = static_cast<StopAtPoll*>(self);
    return ++s->calls >= s->stop_at;
  }
};

}  // namespace quorvane::testing
