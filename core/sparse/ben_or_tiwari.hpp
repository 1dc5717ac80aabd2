// Univariate sparse interpolation over F_p from a black box (Ben-Or/Tiwari):
// 2T values at the powers of a primitive root g, Berlekamp-Massey for the
// connection polynomial, its roots g^(-e) in F_p, discrete logarithms for the
// exponents e and a transposed Vandermonde system for the coefficients.
//
// Contract:
// - Oracle values are reduced modulo p before use.
// - Every refusal comes before the first oracle call: a p that is not prime
//   (InvalidPrime), 2T >= p (PrimeTooSmall, compared without overflow), a
//   term bound above kMaxSparseTerms, and a prime whose p - 1 has a prime
//   factor above 2^40 (LimitExceeded: the discrete logarithms would need
//   tables beyond 2^20 entries).
// - The oracle is called exactly 2T times; afterwards an oracle inconsistent
//   with the bound ends in RootsNotFound or SingularVandermonde. Exponents
//   are the discrete logarithms themselves, in [0, p - 1): a polynomial of
//   degree p - 1 or more is only known modulo x^(p-1) - 1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/sparse/random_state.hpp"
#include "core/sparse/unit_group.hpp"

namespace quorvane {

// The largest term bound the interpolation accepts: its systems and
// root-finding grow quadratically in it.
inline constexpr uint64_t kMaxSparseTerms = 2048;

struct SparseTerm {
  uint64_t coeff;     // in [1, p)
  uint64_t exponent;  // in [0, p - 1)
  friend bool operator==(const SparseTerm&, const SparseTerm&) = default;
};

using UnivariateOracle = std::function<uint64_t(uint64_t)>;

// The checks every interpolation makes before its first oracle call, in
// order: InvalidPrime, PrimeTooSmall, the term cap. `needs_logs` adds the
// check that discrete logarithms modulo p are feasible.
void check_interp_prime(uint64_t p, uint64_t t, bool needs_logs);

// The terms in ascending order of g^(-e) mod p, g the smallest primitive root.
std::vector<SparseTerm> sparse_interp_univariate(const UnivariateOracle& oracle, uint64_t t, uint64_t p);

// The core, for callers that hold the group and a random state; 2T < p.
std::vector<SparseTerm> ben_or_tiwari(const UnivariateOracle& oracle, uint64_t t, const UnitGroup& group,
                                      RandomState& state);
// The same from the values s_k = f(g^k), k = 0 ... 2T - 1, already taken.
std::vector<SparseTerm> ben_or_tiwari_from_values(const std::vector<uint64_t>& s, const UnitGroup& group,
                                                  RandomState& state);

}  // namespace quorvane
