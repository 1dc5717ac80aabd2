// Every square root of an integer modulo a composite modulus whose
// factorisation is known: the roots modulo each prime power (square roots
// modulo p by FLINT, lifted by Newton's iteration; powers of two bit by bit;
// factors of p shared with the radicand taken out first), combined by the
// Chinese remainder theorem.
//
// Contract: the factorisation lists distinct primes with positive exponents
// (as factor_integer gives them). The roots are in [0, m), ascending. Their
// number can be large (2^k for k odd primes, more where p divides a), so the
// caller names a cap and gets no answer past it, before the roots are built.
// A prime that FLINT's primality test rejects is a ContractViolation.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/ntheory/integer_factor.hpp"

namespace quorvane {

// Every z in [0, m) with z² ≡ a (mod m), m the product of `modulus`
// (m = 1 for an empty list: the one root 0); absent when there are more than
// `max_roots`. A Budget, when given, is charged a unit per root built.
std::optional<std::vector<BigInt>> square_roots_mod(const BigInt& a, const std::vector<PrimePowerFactor>& modulus,
                                                    size_t max_roots, Budget* budget = nullptr);

}  // namespace quorvane
