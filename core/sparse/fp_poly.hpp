// Dense polynomials over F_p for the interpolation code: what the generic
// field algorithms do not already give (modular powers, random splitting of
// products of linear factors); evaluation is dense_poly.hpp's poly_eval.
//
// Polynomials are FpPoly values (canonical: no trailing zeros, zero is
// empty); every function reads its inputs and returns new values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/prime_field.hpp"
#include "core/sparse/random_state.hpp"

namespace quorvane {

// f divided by its leading coefficient; zero stays zero.
FpPoly make_monic_mod_p(const PrimeField& f, const FpPoly& a);
// (quotient, remainder); absent when b is zero.
std::optional<PolyDivRem<PrimeField>> poly_divrem_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b);
// a * b modulo m (m nonzero; zero otherwise).
FpPoly poly_mulmod_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b, const FpPoly& m);
// base^e modulo m (m nonzero; zero otherwise); e = 0 gives 1 (reduced modulo m).
FpPoly poly_powmod_mod_p(const PrimeField& f, const FpPoly& base, uint64_t e, const FpPoly& m);
// The monic gcd; zero when both are zero.
FpPoly poly_gcd_mod_p(const PrimeField& f, const FpPoly& a, const FpPoly& b);
// `count` random residues, constant term first (not trimmed).
std::vector<uint64_t> random_poly_mod_p(RandomState& state, uint64_t p, uint64_t count);

// The roots in F_p of a (which must split into distinct linear factors for
// every root to be found), appended to `out` in the order found, by random
// splitting with gcd(a, r^((p-1)/2) - 1). After 256 failed splittings of a
// part, small fields are searched point by point (p * deg <= 2500000);
// otherwise SparseInterpError::RootsNotFound.
void roots_mod_p(const PrimeField& f, const FpPoly& a, RandomState& state, std::vector<uint64_t>& out);

}  // namespace quorvane
