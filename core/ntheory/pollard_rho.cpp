#include "core/ntheory/pollard_rho.hpp"

#include <algorithm>

namespace quorvane {

namespace {

struct Wide {
  u128 hi, lo;
};

// The full product of two 128-bit numbers, from four 64 x 64 -> 128 products
// (64-bit operands, so each is one machine multiplication).
Wide mul_wide(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = u128{a0} * b0, p01 = u128{a0} * b1, p10 = u128{a1} * b0, p11 = u128{a1} * b1;
  const u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), static_cast<uint64_t>(p00) | (mid << 64)};
}

int ctz128(u128 v) {
  const uint64_t lo = static_cast<uint64_t>(v);
  return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<uint64_t>(v >> 64));
}

u128 gcd128(u128 a, u128 b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const int shift = ctz128(a | b);
  a >>= ctz128(a);
  while (b != 0) {
    b >>= ctz128(b);
    if (a > b) std::swap(a, b);
    b -= a;
  }
  return a << shift;
}

// Montgomery arithmetic modulo an odd n < 2^126 with R = 2^128; values are
// kept in [0, n).
class Montgomery {
 public:
  explicit Montgomery(u128 n) : n_(n) {
    u128 inv = n;  // right to 3 bits for odd n; each step doubles them
    for (int i = 0; i < 7; ++i) inv *= 2 - n * inv;
    neg_inv_ = -inv;
  }
  u128 mul(u128 a, u128 b) const {
    const Wide t = mul_wide(a, b);
    const u128 m = t.lo * neg_inv_;
    const Wide mn = mul_wide(m, n_);
    // t + m n is divisible by R: the low halves sum to 0 or R.
    u128 r = t.hi + mn.hi + (t.lo != 0 ? 1 : 0);
    return r >= n_ ? r - n_ : r;
  }
  u128 add(u128 a, u128 b) const {
    u128 r = a + b;
    return r >= n_ ? r - n_ : r;
  }

 private:
  u128 n_;
  u128 neg_inv_;
};

}  // namespace

std::optional<u128> pollard_rho(u128 n, uint64_t max_steps, Budget* budget) {
  if (n < 4 || (n & 1) == 0 || n >= kRhoLimit) return std::nullopt;
  const Montgomery mont(n);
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
