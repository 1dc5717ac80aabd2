// Integer factorisation and Euler's totient of decimal-text integers.
//
// Small primes go by trial division, machine words by FLINT's word
// factoriser, cofactors below 2^126 first by Pollard-Brent rho; what rho does
// not split within its budget goes to FLINT's complete factoriser (ECM and the
// quadratic sieve). The time grows with the second-largest prime factor: a
// product of two 30-digit primes takes seconds. Primes above 2^64 are BPSW
// probable primes (no composite is known to pass), as in FLINT and PARI.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

struct PrimePowerFactor {
  BigInt prime;
  uint64_t exponent;
};

// The primes of |n| with their exponents, primes increasing; n = 0 and
// n = +-1 give none.
std::vector<PrimePowerFactor> factor_integer(const BigInt& n);

struct IntegerFactorization {
  int sign;                                               // -1 or 1
  std::vector<std::pair<std::string, uint64_t>> factors;  // (prime, exponent), increasing primes
};

// Checks: n parses; n = 0 is Domain "factorint(0) is undefined". Negative n
// gives sign -1; n = 1 and n = -1 give no factors.
IntegerFactorization factorint(std::string_view n);

// Decimal text of phi(n). Checks: n parses and is positive.
std::string totient(std::string_view n);

}  // namespace quorvane
