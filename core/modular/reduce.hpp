// Reduction of integer polynomials modulo a word-size prime, and the
// coefficient bound that says how many primes a multi-modular algorithm needs.
// A budget, when given, is charged a unit per term read (Ctrl-C stops both).
#pragma once

#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"

namespace quorvane {

// n mod p in [0, p) (so -1 becomes p - 1); p = 0 is a ContractViolation
// "division by zero".
uint64_t integer_mod_u64(const BigInt& n, uint64_t p);

// The polynomial modulo p, over the same variable list: each coefficient
// becomes its least non-negative residue and zero residues are dropped.
// ModularError::InvalidModulus (p) unless p is prime (so 0 and 1 are refused).
MultiPolyFp modular_reduce(const MultiPoly& poly, uint64_t p, Budget* budget = nullptr);

// 2^D * S, with S the sum of the absolute values of the coefficients and D
// the total degree; 1 for the zero polynomial. A bound of more than 2^30
// bits is refused with LimitExceeded before it is built.
BigInt mignotte_bound(const MultiPoly& poly, Budget* budget = nullptr);

}  // namespace quorvane
