#include "core/modular/lucky_prime.hpp"

#include <algorithm>

#include "core/algebra/prime_stream.hpp"

namespace quorvane {

std::optional<uint64_t> select_lucky_prime(const BigInt& avoid, const std::vector<uint64_t>& used, Budget* budget) {
  constexpr uint64_t kLimit = 1'000'000;
  // A sorted copy: a long `used` list is searched in logarithmic time.
  std::vector<uint64_t> taken(used);
  std::sort(taken.begin(), taken.end());
  PrimeStream primes = PrimeStream::upward(2);
  for (uint64_t n = primes.next(); n <= kLimit; n = primes.next()) {
    charge(budget);
    if (std::binary_search(taken.begin(), taken.end(), n)) continue;
    if (avoid.is_zero() || avoid.mod_u64(n) != 0) return n;
  }
  return std::nullopt;
}

}  // namespace quorvane
