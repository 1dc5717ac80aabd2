// k-th roots modulo a prime: square roots by FLINT, and roots of degrees k
// prime to p - 1, where x -> x^k permutes the residues, by one power.
#pragma once

#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/flint/integer_ntheory.hpp"

namespace quorvane {

// k = 0 is InvalidInput "root degree must be ≥ 1": the first check of
// nthroot_mod, which a caller reading its arguments one by one makes before
// it reads the modulus (then require_prime_modulus, then the residue).
void check_root_degree(const BigInt& k);

// An x in [0, p) with x^k = a (mod p); a may be any integer. k is checked as
// above; it may be of any size. k = 2 takes FLINT's square root (NoSolution for a non-residue); other
// k need gcd(k, p - 1) = 1 (UnsupportedRootDegree otherwise) and give a^e with
// e = k^-1 mod (p - 1).
BigInt nthroot_mod(const BigInt& a, const BigInt& k, const PrimeModulus& p);

}  // namespace quorvane
