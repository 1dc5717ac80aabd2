// Number theory on FLINT integers: the FLINT routines behind primality,
// modular powers and roots, the Jacobi symbol and the next prime, each with
// its preconditions checked here.
//
// Contract: every function takes and returns FlintInteger owners. A broken
// precondition (a modulus that is not positive, a negative exponent, an even
// Jacobi denominator) is a ContractViolation raised before FLINT sees the
// arguments; callers refuse such input with their own errors first. Routines
// that FLINT defines only for primes take a PrimeModulus, which can be made
// only from a value FLINT's primality test accepts.
#pragma once

#include <optional>

#include "core/flint/integer.hpp"

namespace quorvane {

// FLINT's answer to "is n prime": 1 proved prime, 0 composite, -1 neither
// decided (FLINT's fmpz_is_prime proves, so -1 is not expected). n <= 1 gives 0.
// Proving costs grow steeply with size: about 2 s at 300 digits, minutes at 1000.
int prime_test(const FlintInteger& n);

// FLINT's BPSW test (no composite is known to pass it); false below 2.
bool is_probable_prime(const FlintInteger& n);

// a mod m in [0, m); m must be positive.
FlintInteger mod_nonnegative(const FlintInteger& a, const FlintInteger& m);

// base^e mod m in [0, m); m must be positive and e non-negative.
FlintInteger pow_mod(const FlintInteger& base, const FlintInteger& e, const FlintInteger& m);

// A modulus FLINT's primality test did not reject.
class PrimeModulus {
 public:
  // Absent unless prime_test(p) is nonzero.
  static std::optional<PrimeModulus> accept(const FlintInteger& p);
  const FlintInteger& value() const noexcept { return p_; }

 private:
  explicit PrimeModulus(const FlintInteger& p) : p_(p) {}
  FlintInteger p_;
};

// A square root of a modulo p in [0, p) (FLINT chooses which), absent when a
// is not a square modulo p. a may be any integer.
std::optional<FlintInteger> sqrt_mod(const FlintInteger& a, const PrimeModulus& p);

// The Jacobi symbol (a | n): -1, 0 or 1. n must be odd and positive; a may be
// any integer.
int jacobi_symbol(const FlintInteger& a, const FlintInteger& n);

// The least prime above n (2 for every n below 2); with `proved` false it is
// a probable prime (BPSW), with `proved` true FLINT proves it.
FlintInteger next_prime(const FlintInteger& n, bool proved);

}  // namespace quorvane
