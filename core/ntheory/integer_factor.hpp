// Integer factorisation and Euler's totient of decimal-text integers, by
// FLINT (trial division, Pollard rho, ECM and the quadratic sieve). The time
// grows with the second-largest prime factor: a product of two 30-digit
// primes takes about a second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

struct IntegerFactorization {
  int sign;                                            // -1 or 1
  std::vector<std::pair<std::string, uint64_t>> factors;  // (prime, exponent), increasing primes
};

// Checks: n parses; n = 0 is Domain "factorint(0) is undefined". Negative n
// gives sign -1; n = 1 and n = -1 give no factors.
IntegerFactorization factorint(std::string_view n);

// Decimal text of phi(n). Checks: n parses and is positive.
std::string totient(std::string_view n);

}  // namespace quorvane
