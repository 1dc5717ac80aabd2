#include "core/ntheory/pollard_rho.hpp"

#include <algorithm>

#include "core/ntheory/montgomery128.hpp"

namespace quorvane {

std::optional<u128> pollard_rho(u128 n, uint64_t max_steps, Budget* budget) {
  if (n < 4 || (n & 1) == 0 || n >= kRhoLimit) return std::nullopt;
  const Montgomery128 mont(n);
  using montgomery128::gcd128;
  constexpr uint64_t kBatch = 128;
  uint64_t steps = 0;
  for (u128 c = 1; steps < max_steps; ++c) {
    auto f = [&](u128 v) { return mont.add(mont.mul(v, v), c); };
    u128 y = 2, x = 2, ys = 2, q = 1, g = 1;
    // Brent: x holds the value at the last power of two; y runs r steps ahead.
    for (uint64_t r = 1; g == 1 && steps < max_steps; r *= 2) {
      x = y;
      for (uint64_t i = 0; i < r; ++i) y = f(y);
      for (uint64_t k = 0; k < r && g == 1; k += kBatch) {
        ys = y;
        const uint64_t batch = std::min(kBatch, r - k);
        for (uint64_t i = 0; i < batch; ++i) {
          y = f(y);
          q = mont.mul(q, x > y ? x - y : y - x);
        }
        steps += batch;
        charge(budget, batch);
        g = gcd128(q, n);
      }
    }
    if (g == n) {
      // The batch overshot: retrace it one step at a time.
      do {
        ys = f(ys);
        g = gcd128(x > ys ? x - ys : ys - x, n);
      } while (g == 1);
    }
    if (g != 1 && g != n) return g;
  }
  return std::nullopt;
}

}  // namespace quorvane
