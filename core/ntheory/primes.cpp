#include "core/ntheory/primes.hpp"

#include "core/ntheory/arguments.hpp"

namespace quorvane {

bool isprime(std::string_view text) {
  BigInt n = parse_decimal_integer(text);
  if (n.sign() <= 0) throw_number_theory_domain("isprime expects a positive integer");
  return prime_test(n) != 0;
}

std::string nextprime(std::string_view text, bool proved) {
  return next_prime(parse_decimal_integer(text), proved).to_string(10);
}

}  // namespace quorvane
