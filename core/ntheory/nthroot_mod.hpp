// k-th roots modulo a prime: square roots by FLINT, and roots of degrees k
// prime to p - 1, where x -> x^k permutes the residues, by one power.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// Decimal text of an x in [0, p) with x^k = a (mod p). Checks, in order:
// k = 0 is InvalidInput "root degree must be ≥ 1"; p must parse, be positive
// and be prime (NotPrime); a must parse. k = 2 takes FLINT's square root
// (NoSolution for a non-residue); other k need gcd(k, p - 1) = 1
// (UnsupportedRootDegree otherwise) and give a^e with e = k^-1 mod (p - 1).
std::string nthroot_mod(std::string_view a, uint64_t k, std::string_view p);

}  // namespace quorvane
