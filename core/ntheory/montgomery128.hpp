// Arithmetic modulo an odd n below 2^126 in 128-bit words: Montgomery
// multiplication with R = 2^128 and the binary gcd. Shared by the methods that
// split cofactors of up to 38 digits (Pollard-Brent rho, ECM), whose inner
// loops are these multiplications.
#pragma once

#include <cstdint>
#include <utility>

namespace quorvane {

using u128 = unsigned __int128;

namespace montgomery128 {

struct Wide {
  u128 hi, lo;
};

// The full product of two 128-bit numbers, from four 64 x 64 -> 128 products
// (64-bit operands, so each is one machine multiplication).
inline Wide mul_wide(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = u128{a0} * b0, p01 = u128{a0} * b1, p10 = u128{a1} * b0, p11 = u128{a1} * b1;
  const u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), static_cast<uint64_t>(p00) | (mid << 64)};
}

inline int ctz128(u128 v) {
  const uint64_t lo = static_cast<uint64_t>(v);
  return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<uint64_t>(v >> 64));
}

inline u128 gcd128(u128 a, u128 b) {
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

}  // namespace montgomery128

// Values are kept in [0, n); a number x is held as x R mod n ("Montgomery
// form") where the caller converts with to_form / from_form.
class Montgomery128 {
 public:
  // n odd, 1 < n < 2^126 (the caller's contract: the sums below then stay
  // below 2^128).
  explicit Montgomery128(u128 n) : n_(n) {
    u128 inv = n;  // right to 3 bits for odd n; each step doubles them
    for (int i = 0; i < 7; ++i) inv *= 2 - n * inv;
    neg_inv_ = -inv;
    one_ = (-n) % n;  // 2^128 mod n
    r2_ = one_;
    for (int i = 0; i < 128; ++i) r2_ = add(r2_, r2_);
  }
  u128 modulus() const { return n_; }
  // a b / R mod n.
  u128 mul(u128 a, u128 b) const {
    const montgomery128::Wide t = montgomery128::mul_wide(a, b);
    const u128 m = t.lo * neg_inv_;
    const montgomery128::Wide mn = montgomery128::mul_wide(m, n_);
    // t + m n is divisible by R: the low halves sum to 0 or R.
    u128 r = t.hi + mn.hi + (t.lo != 0 ? 1 : 0);
    return r >= n_ ? r - n_ : r;
  }
  u128 add(u128 a, u128 b) const {
    u128 r = a + b;
    return r >= n_ ? r - n_ : r;
  }
  u128 sub(u128 a, u128 b) const { return a >= b ? a - b : a + (n_ - b); }
  u128 to_form(u128 x) const { return mul(x % n_, r2_); }
  u128 from_form(u128 x) const { return mul(x, 1); }
  u128 one() const { return one_; }

 private:
  u128 n_;
  u128 neg_inv_;
  u128 one_;  // R mod n, the form of 1
  u128 r2_;   // R^2 mod n
};

}  // namespace quorvane
