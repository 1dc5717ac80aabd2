// Arithmetic modulo a machine word: products are formed exactly in 128 bits
// and reduced, so every modulus m >= 1 below 2^64 is served. Operands need not
// be reduced. A modulus of 0 is the caller's contract to refuse.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

inline uint64_t mul_mod_u64(uint64_t a, uint64_t b, uint64_t m) noexcept {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) % m);
}

// A multiplier w < m fixed for many products modulo m < 2^63, with its
// scaled quotient floor(w·2^64 / m) (Shoup): each product then costs two word
// multiplications and a correction instead of a division.
struct ShoupMultiplier {
  uint64_t w;
  uint64_t quotient;
};

inline ShoupMultiplier shoup_prepare(uint64_t w, uint64_t m) noexcept {
  return {w, static_cast<uint64_t>((static_cast<unsigned __int128>(w) << 64) / m)};
}

// t·w modulo m for t < m.
inline uint64_t shoup_mul(uint64_t t, ShoupMultiplier w, uint64_t m) noexcept {
  const uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(w.quotient) * t) >> 64);
  const uint64_t r = w.w * t - q * m;
  return r >= m ? r - m : r;
}

inline uint64_t add_mod_u64(uint64_t a, uint64_t b, uint64_t m) noexcept {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a % m) + (b % m)) % m);
}

inline uint64_t pow_mod_u64(uint64_t base, uint64_t e, uint64_t m) noexcept {
  uint64_t result = 1 % m;
  base %= m;
  while (e > 0) {
    if (e & 1) result = mul_mod_u64(result, base, m);
    base = mul_mod_u64(base, base, m);
    e >>= 1;
  }
  return result;
}

// Absent when a = 0; otherwise s in [0, m) with a*s = gcd(a, m) (mod m), the
// inverse of a when the two are coprime (extended Euclid on signed 128-bit
// values, so no step overflows). m = 1 gives 0; m = 0 is a caller's error.
inline std::optional<uint64_t> inv_mod_u64(uint64_t a, uint64_t m) noexcept {
  if (a == 0) return std::nullopt;
  if (m == 1) return 0;
  __int128 r0 = a, r1 = m, s0 = 1, s1 = 0;
  while (r0 % r1 != 0) {
    __int128 q = r0 / r1;
    __int128 r = r0 - q * r1;
    r0 = r1;
    r1 = r;
    __int128 s = s0 - q * s1;
    s0 = s1;
    s1 = s;
  }
  __int128 mm = static_cast<__int128>(m);
  return static_cast<uint64_t>(((s1 % mm) + mm) % mm);
}

}  // namespace quorvane
