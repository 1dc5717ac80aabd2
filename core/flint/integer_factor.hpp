// The factorisation of one integer by FLINT: its sign and its prime factors
// with exponents, the primes in increasing order.
//
// Contract: a plain value holding FlintInteger owners; FLINT's factor
// structure lives only inside the constructors. The complete form finds every
// prime (trial division, Pollard rho, ECM and the quadratic sieve: the time
// grows with the second-largest prime factor). The smooth form only looks for
// primes up to about a given size and keeps what it cannot split as one last
// factor, which may then be composite (complete() is false).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

struct PrimeAndExponent {
  FlintInteger prime;
  uint64_t exponent;
};

class FlintIntegerFactor {
 public:
  // Factors `value` completely; zero gives sign 0 and no primes.
  explicit FlintIntegerFactor(const FlintInteger& value);

  // Finds the prime factors of `value` up to about `bits` bits (trial
  // division below 2^14, then ECM curves of the usual expected work for
  // such primes, those for smaller primes first, one FLINT call each; a
  // cofactor that is a perfect power is split through its root). The primes found come in increasing order; an
  // unsplit rest is the last factor. Primality of that rest is tested, not
  // proved. Zero gives sign 0 and no primes; `bits` must be positive
  // (ContractViolation otherwise). The budget (or the thread's current one)
  // is polled between curves, so Ctrl-C stops it within one curve.
  // `ecm_work`, when given, is an allowance the curves draw on, each
  // ecm_curve_work(value's size) of it; a curve it cannot pay for is not
  // run, and what is left unsplit is the rest. With an allowance the curves
  // for the largest primes sought run twice the expected number (a prime of
  // that size is then missed about one time in seven, where the allowance
  // pays for them all).
  struct SmoothBits {
    int bits;
    uint64_t* ecm_work = nullptr;
  };
  FlintIntegerFactor(const FlintInteger& value, SmoothBits limit, Budget* budget = nullptr);

  int sign() const noexcept { return sign_; }
  size_t count() const noexcept { return primes_.size(); }
  // Index beyond count() is a ContractViolation.
  const FlintInteger& prime(size_t i) const;
  uint64_t exponent(size_t i) const;
  // False when the last factor of a smooth factorisation may be composite.
  bool complete() const noexcept { return complete_; }

 private:
  // Sorts `found`, merges repeated primes and appends them.
  void take_sorted(std::vector<PrimeAndExponent> found);

  int sign_ = 0;
  std::vector<FlintInteger> primes_;
  std::vector<uint64_t> exponents_;
  bool complete_ = true;
};

// The work of one ECM curve with first bound `b1` on a number of `bits`
// bits: b1 times the number's limbs to the power 1.5, which follows FLINT's
// curves from 600 to 10000 bits (about two million units a second: a curve
// with b1 = 2000 takes 0.09 s at 1279 bits and 1.7 s at 9689).
uint64_t ecm_curve_work(uint64_t bits, uint64_t b1);

// n = root^k with k > 1 as large as possible, for n > 1; absent when n is no
// perfect power.
std::optional<std::pair<FlintInteger, uint64_t>> perfect_power_root(const FlintInteger& n);

// The prime factorisation of a machine word by FLINT: (prime, exponent)
// pairs, primes increasing, every prime proved; 0 and 1 give none.
std::vector<std::pair<uint64_t, uint64_t>> factor_u64(uint64_t n);

}  // namespace quorvane
