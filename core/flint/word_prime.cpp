#include "core/flint/word_prime.hpp"

#include <iterator>

#include "core/base/word_mod.hpp"

namespace quorvane {

namespace {

// One strong-probable-prime round: n - 1 = 2^s * d with d odd.
bool passes_base(uint64_t n, uint64_t a, uint64_t d, int s) noexcept {
  uint64_t x = pow_mod_u64(a, d, n);
  if (x == 1 || x == n - 1) return true;
  for (int r = 1; r < s; ++r) {
    x = mul_mod_u64(x, x, n);
    if (x == n - 1) return true;
  }
  return false;
}

}  // namespace

bool is_prime_u64(uint64_t n) noexcept {
  static constexpr uint64_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  // Below this bound the bases 2, 3, 5 and 7 already decide; 3215031751 itself
  // is their least strong pseudoprime.
  constexpr uint64_t kFourBasesBound = 3215031751ULL;
  if (n < 2) return false;
  for (uint64_t p : kBases) {
    if (n % p == 0) return n == p;
  }
  uint64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  const size_t bases = n < kFourBasesBound ? 4 : std::size(kBases);
  for (size_t i = 0; i < bases; ++i) {
    if (!passes_base(n, kBases[i], d, s)) return false;
  }
  return true;
}

}  // namespace quorvane
