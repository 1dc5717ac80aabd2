// Discrete logarithms modulo a prime.
//
// The answer is the least e >= 0 with base^e = residue (mod p). It is found in
// the cyclic group of units: the order of the base is read off a
// factorisation of p - 1, and Pohlig-Hellman with baby-step giant-step solves
// in each prime-order subgroup. The work is bounded: a prime factor of the
// base's order above 2^40 (about 2^21 products and a table of 2^20 entries
// would be needed) is refused, as is an order that the factorisation cannot
// split (p - 1 above 2^128 is searched for prime factors up to about 40 bits
// only). Every p up to 2^40 is always answered. A Budget, when given, is
// charged by the factorisation and the steps, so Ctrl-C stops a long search.
#pragma once

#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/flint/integer_ntheory.hpp"

namespace quorvane {

// The largest prime factor of the base's order that discrete_log accepts.
inline constexpr uint64_t kDiscreteLogMaxPrime = uint64_t{1} << 40;

// The modulus checks of discrete_log, in order: p positive, p = 1 is Domain
// "modulus must be at least 2", p prime (NotPrime). A caller reading its
// arguments one by one makes them before it reads base and residue.
PrimeModulus discrete_log_modulus(const BigInt& p);

// The least e >= 0 with base^e = residue (mod p); base and residue may be any
// integers. A base = 0 (mod p) gives 1 for residue = 0 (mod p), else
// NoSolution. A residue outside the powers of base is NoSolution; an order
// beyond the bound above is Domain "discrete_log: the order of the base has a
// prime factor above 2^40".
BigInt discrete_log(const BigInt& residue, const BigInt& base, const PrimeModulus& p, Budget* budget = nullptr);

}  // namespace quorvane
