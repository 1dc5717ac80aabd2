// Number theory by FLINT on the system's integers: primality, square roots
// modulo a prime, the Jacobi symbol and the next prime, each with its
// preconditions checked here.
//
// Contract: arguments and results are BigInt values; they cross into FLINT
// and back inside these functions. A broken precondition (a Jacobi
// denominator that is even or not positive) is a ContractViolation raised
// before FLINT sees the arguments; callers refuse such input with their own
// errors first. Routines that FLINT defines only for primes take a
// PrimeModulus, which can be made only from a value FLINT's primality test
// accepts.
#pragma once

#include <optional>

#include "core/flint/integer.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// FLINT's answer to "is n prime": 1 proved prime, 0 composite, -1 neither
// decided (FLINT's fmpz_is_prime proves, so -1 is not expected). n <= 1 gives 0.
// Proving costs grow steeply with size: about 2 s at 300 digits, minutes at 1000.
int prime_test(const BigInt& n);

// FLINT's BPSW test (no composite is known to pass it); false below 2.
bool is_probable_prime(const BigInt& n);

// A modulus FLINT's primality test did not reject.
class PrimeModulus {
 public:
  // Absent unless prime_test(p) is nonzero.
  static std::optional<PrimeModulus> accept(const BigInt& p);
  const BigInt& value() const noexcept { return p_; }

 private:
  PrimeModulus(const BigInt& p, FlintInteger flint) : p_(p), flint_(std::move(flint)) {}
  friend std::optional<BigInt> sqrt_mod(const BigInt& a, const PrimeModulus& p);

  BigInt p_;
  FlintInteger flint_;
};

// A square root of a modulo p in [0, p) (FLINT chooses which), absent when a
// is not a square modulo p. a may be any integer.
std::optional<BigInt> sqrt_mod(const BigInt& a, const PrimeModulus& p);

// The Jacobi symbol (a | n): -1, 0 or 1. n must be odd and positive; a may be
// any integer.
int jacobi_symbol(const BigInt& a, const BigInt& n);

// The least prime above n (2 for every n below 2); with `proved` false it is
// a probable prime (BPSW), with `proved` true FLINT proves it.
BigInt next_prime(const BigInt& n, bool proved);

}  // namespace quorvane
