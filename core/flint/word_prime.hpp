// Deterministic primality of a machine word, for checking a modulus before a
// FLINT routine that assumes a prime sees it.
#pragma once

#include <cstdint>

namespace quorvane {

// True exactly when n is prime (Miller-Rabin with the first twelve prime
// bases, which is exact for every n < 2^64).
bool is_prime_u64(uint64_t n) noexcept;

}  // namespace quorvane
