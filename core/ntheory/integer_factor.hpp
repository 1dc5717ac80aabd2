// Integer factorisation and Euler's totient.
//
// Small primes go by trial division, parts of up to 52 bits by FLINT's word
// factoriser, larger ones below 2^126 first by a short Pollard-Brent rho and,
// up to 110 bits, by ECM in word arithmetic (core/ntheory/ecm128.hpp); what
// these do not split goes to the quadratic sieve up to 200 bits. Above that
// FLINT's ECM takes out primes of up to 48 bits (from parts of up to 8192
// bits, within an allowance of curves for the whole number); a composite part
// left past 200 bits makes factor_integer refuse (NumberTheoryError Domain,
// "factorisation is capped: ..."), since FLINT's complete factoriser would
// run for hours and cannot be stopped. The time grows with the second-largest prime factor: a
// product of two 30-digit primes takes seconds. Primes above 2^64 are BPSW
// probable primes (no composite is known to pass), as in FLINT and PARI.
//
// A Budget, when given, is charged by the trial divisions, the parts split and
// the steps of rho, and polled around FLINT's factoriser (which cannot be
// stopped inside), so Ctrl-C stops a long factorisation.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct PrimePowerFactor {
  BigInt prime;
  uint64_t exponent;
};

// The primes of |n| with their exponents, primes increasing; n = 0 and
// n = +-1 give none.
std::vector<PrimePowerFactor> factor_integer(const BigInt& n, Budget* budget = nullptr);

// How far factor_integer_within may go. A composite part that trial
// division and rho leave is handed to FLINT's complete factoriser (ECM and the
// quadratic sieve) when it has at most `sieve_bits` bits; a larger one first
// has its prime factors of up to about `ecm_bits` bits taken out by ECM, which
// is tried only on parts of at most `ecm_input_bits` bits; what stays
// composite goes round again while it shrinks, and must in the end fit
// `sieve_bits`. All ECM curves of one factorisation together draw on
// `ecm_work` (units of ecm_curve_work, core/flint/integer_factor.hpp: about
// two million a second), which bounds the time of a refusal whatever the
// size. A part past `prime_test_bits` is not even tested for primality (the
// test's time grows with the cube of the size).
struct FactorLimits {
  uint32_t sieve_bits;
  uint32_t ecm_bits;
  uint32_t ecm_input_bits;
  uint32_t prime_test_bits;
  uint64_t ecm_work;
};

// As factor_integer, or absent when a composite part beyond the limits
// remains: the sieve's time grows steeply with the size of what it splits
// (about a second at 60 digits), so a caller that must answer within a time
// it documents bounds that size.
std::optional<std::vector<PrimePowerFactor>> factor_integer_within(const BigInt& n, const FactorLimits& limits,
                                                                   Budget* budget = nullptr);

struct IntegerFactorization {
  int sign;                               // -1 or 1
  std::vector<PrimePowerFactor> factors;  // increasing primes
};

// n = 0 is Domain "factorint(0) is undefined". Negative n gives sign -1; n = 1
// and n = -1 give no factors.
IntegerFactorization factorint(const BigInt& n, Budget* budget = nullptr);

// phi(n). n must be positive ("expected a non-negative integer", "expected a
// positive integer").
BigInt totient(const BigInt& n, Budget* budget = nullptr);

}  // namespace quorvane
