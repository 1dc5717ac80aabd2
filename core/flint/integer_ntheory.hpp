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

#include "core/base/budget.hpp"
#include "core/flint/integer.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// The largest input of a primality test: FLINT's tests keep a table of as
// many primes as the input has bits (16 bytes each, never freed) and one BPSW
// test at this size takes seconds, inside one uninterruptible call. Larger
// input is NumberTheoryError::Domain "primality test input has {bits} bits,
// above the cap of 65536 bits", before FLINT sees it.
inline constexpr uint64_t kMaxPrimalityBits = 65536;
// The largest number whose primality is proved: a proof takes about 6 s at
// 1500 bits, 27 s at 2048 and a minute at 2600, and cannot be stopped.
// Above it prime_test answers from BPSW alone (-1 for a probable prime), and
// next_prime with `proved` is NumberTheoryError::Domain "proving primality is
// capped at 1536 bits …".
inline constexpr uint64_t kMaxPrimeProofBits = 1536;

// FLINT's answer to "is n prime": 1 proved prime, 0 composite, -1 neither
// decided: a BPSW probable prime above kMaxPrimeProofBits (below it the
// answer is proved, so -1 is not expected). The proof is fmpz_is_prime's up
// to 144 bits, past that BPSW and FLINT's APR-CL (fmpz_is_prime again when
// APR-CL gives no verdict): the same answer, found faster. n <= 1 gives 0.
// Refused past kMaxPrimalityBits.
int prime_test(const BigInt& n);

// FLINT's BPSW test (no composite is known to pass it); false below 2.
// Refused past kMaxPrimalityBits.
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
// a probable prime (BPSW), with `proved` true FLINT proves it. Candidates are
// tested one FLINT call each, the budget polled between them, so Ctrl-C stops
// a long search; the caps above hold for n + 1 before the search starts.
BigInt next_prime(const BigInt& n, bool proved, Budget* budget = nullptr);

}  // namespace quorvane
