// Streams of word-size primes: where every multi-modular algorithm takes its
// primes from (the lucky primes of modular images, the sparse gcd, the
// coprimality certificate).
//
// Contract: upward(start) yields the primes p ≥ start in increasing order,
// downward(bound) the primes p < bound in decreasing order; primality is
// is_prime_u64's, exact for every word. A stream past its last prime (above
// 2^64 − 59 going up, below 2 going down) yields 0. The primes a caller
// receives depend only on where it starts, so outputs that depend on the
// primes used stay fixed.
#pragma once

#include <cstdint>

namespace quorvane {

class PrimeStream {
 public:
  static PrimeStream upward(uint64_t start) noexcept { return PrimeStream(start, true); }
  static PrimeStream downward(uint64_t bound) noexcept { return PrimeStream(bound, false); }

  // The next prime of the stream, or 0 when there is none.
  uint64_t next() noexcept;

 private:
  PrimeStream(uint64_t from, bool up) noexcept : next_candidate_(from), up_(up) {}
  uint64_t next_candidate_;  // the next number to test (upward), or the bound below it (downward)
  bool up_;
  bool done_ = false;
};

}  // namespace quorvane
