// Lenstra's elliptic-curve method for integers below 2^126, in 128-bit
// Montgomery arithmetic: after Pollard-Brent rho (factors of up to about ten
// digits) it splits balanced products of up to 19 digits quickest, where the
// quadratic sieve (core/ntheory/quadratic_sieve) takes over, and a few short
// curves catch a dozen-digit factor of a larger cofactor cheaply
// (bench/python/number_theory.py).
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/ntheory/montgomery128.hpp"

namespace quorvane {

// Numbers below this bound are served.
inline constexpr u128 kEcmLimit = u128{1} << 126;

// Stage 1 bound B1 and number of curves for a composite of `bits` bits with
// no factor below 2^12, tuned for a balanced product (its smallest prime
// factor has about half the bits); stage 2 runs to 50 B1.
struct EcmPlan {
  uint32_t b1;
  uint32_t curves;
};
EcmPlan ecm_plan(unsigned bits);

// A factor d of n with 1 < d < n, or absent when none turned up on `curves`
// curves (Suyama's family, parameters 6, 7, ..., so the result is a function
// of the arguments; the first six curves use b1/8, b1/4 and b1/2, two each). n must be odd and below kEcmLimit; a prime n gives
// nothing. 50 <= b1 <= 10^6. A Budget, when given, is charged about a unit
// per hundred multiplications.
std::optional<u128> ecm_factor(u128 n, uint32_t b1, uint32_t curves, Budget* budget = nullptr);

}  // namespace quorvane
