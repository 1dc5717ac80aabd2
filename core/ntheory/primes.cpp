#include "core/ntheory/primes.hpp"

#include "core/ntheory/arguments.hpp"

namespace quorvane {

bool isprime(const BigInt& n) {
  if (n.sign() <= 0) throw_number_theory_domain("isprime expects a positive integer");
  return prime_test(n) != 0;
}

BigInt nextprime(const BigInt& n, bool proved, Budget* budget) { return next_prime(n, proved, budget); }

}  // namespace quorvane
