// The random state of the interpolation code: one 64-bit word stepped by a
// xorshift, threaded by reference through a whole computation, so that the
// same seed gives the same points, anchors and splittings.
#pragma once

#include <cstdint>

namespace quorvane {

struct RandomState {
  uint64_t x;

  uint64_t step() noexcept {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
  // The next state modulo p.
  uint64_t residue(uint64_t p) noexcept { return step() % p; }
  // Steps until the state is not divisible by p; p >= 2.
  uint64_t nonzero(uint64_t p) noexcept {
    for (;;) {
      const uint64_t r = step() % p;
      if (r != 0) return r;
    }
  }
};

// The default seed, also taken for a seed (or a state) of zero, where the
// xorshift would stay at zero.
inline constexpr uint64_t kDefaultSparseSeed = 0xdeadbeefcafebabeULL;

inline RandomState seeded_state(uint64_t seed) noexcept { return {seed == 0 ? kDefaultSparseSeed : seed}; }

}  // namespace quorvane
