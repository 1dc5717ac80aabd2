#include "core/algebra/prime_stream.hpp"

#include "core/flint/word_prime.hpp"

namespace quorvane {

uint64_t PrimeStream::next() noexcept {
  if (done_) return 0;
  if (up_) {
    uint64_t n = next_candidate_ <= 2 ? 2 : next_candidate_ | 1;  // 2, then odd numbers only
    for (;;) {
      if (is_prime_u64(n)) {
        if (n == UINT64_MAX || n + (n == 2 ? 1 : 2) < n) {
          done_ = true;
        } else {
          next_candidate_ = n + (n == 2 ? 1 : 2);
        }
        return n;
      }
      if (n > UINT64_MAX - 2) {
        done_ = true;
        return 0;
      }
      n += 2;
    }
  }
  // Downward: the odd numbers below the bound, then 2.
  uint64_t bound = next_candidate_;
  if (bound <= 2) {
    done_ = true;
    return 0;
  }
  uint64_t n = bound - 1;
  if (n % 2 == 0) --n;  // now odd (n = 1 when bound = 3)
  for (; n >= 3; n -= 2) {
    if (is_prime_u64(n)) {
      next_candidate_ = n;
      return n;
    }
  }
  next_candidate_ = 2;
  return 2;
}

}  // namespace quorvane
