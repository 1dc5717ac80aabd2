// Discrete logarithms modulo a prime.
//
// The answer is the least e >= 0 with base^e = residue (mod p). It is found in
// the cyclic group of units: the order of the base is read off a
// factorisation of p - 1, and Pohlig-Hellman with baby-step giant-step solves
// in each prime-order subgroup. The work is bounded: a prime factor of the
// base's order above 2^40 (about 2^21 products and a table of 2^20 entries
// would be needed) is refused, as is an order that the factorisation cannot
// split (p - 1 above 2^128 is searched for prime factors up to about 40 bits
// only). Every p up to 2^40 is always answered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// The largest prime factor of the base's order that discrete_log accepts.
inline constexpr uint64_t kDiscreteLogMaxPrime = uint64_t{1} << 40;

// Decimal text of the least e >= 0 with base^e = residue (mod p). Checks, in
// order: p parses and is positive, p = 1 is Domain "modulus must be at least
// 2", p is prime (NotPrime); base and residue parse. A base = 0 (mod p) gives
// "1" for residue = 0 (mod p), else NoSolution. A residue outside the powers
// of base is NoSolution; an order beyond the bound above is Domain
// "discrete_log: the order of the base has a prime factor above 2^40".
std::string discrete_log(std::string_view residue, std::string_view base, std::string_view modulus);

}  // namespace quorvane
