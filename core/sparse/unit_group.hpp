// The multiplicative group of F_p: its order's factorisation, the smallest
// primitive root, discrete logarithms and tables of powers.
//
// Discrete logarithms run Pohlig-Hellman with baby-step giant-step in each
// prime-order subgroup (core/ntheory/group_log.hpp), so their cost and
// memory follow the largest prime factor q of p - 1 (about sqrt(q) steps and
// table entries), not p. Primes whose p - 1 has a prime factor above
// kMaxLogPrimeFactor are refused by the callers before any work.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ntheory/group_log.hpp"

namespace quorvane {

// 2^40: tables of at most 2^20 entries.
inline constexpr uint64_t kMaxLogPrimeFactor = uint64_t{1} << 40;

struct UnitGroup {
  uint64_t p = 2;
  std::vector<PrimePower> order;  // p - 1 = prod prime^exponent
  uint64_t generator = 1;         // the smallest primitive root

  // Every prime factor of p - 1 is at most kMaxLogPrimeFactor.
  bool logs_feasible() const noexcept;
};

// p must be prime: otherwise the ContractViolation
// "primitive_root: no root found for prime {p}".
UnitGroup unit_group(uint64_t p);
// The smallest primitive root of the prime p (1 for p = 2).
uint64_t primitive_root(uint64_t p);
// The e in [0, p - 1) with generator^e = h; absent for h = 0 (mod p). A
// ContractViolation when logs are not feasible (callers check first).
std::optional<uint64_t> discrete_log(const UnitGroup& group, uint64_t h);
// g^k mod p for k in [start, end).
std::vector<uint64_t> power_table_mod_p(uint64_t g, uint64_t p, uint64_t start, uint64_t end);

}  // namespace quorvane
