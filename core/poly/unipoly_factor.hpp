// Univariate factorisation over Z (FLINT fmpz_poly_factor) and over F_p
// (FLINT nmod_poly_factor), with their result records.
//
// Contract: every FLINT object made here is released before return, on every
// path. The zero polynomial is refused with FactorError::ZeroPolynomial (over
// Z and modulo p alike) and a modulus that is below 2 or not prime with
// FactorError::InvalidModulus, both before FLINT is called; so is, with
// LimitExceeded, a polynomial over Z whose lifting would pass the size cap
// (core/algebra/factor_q.hpp: degree 10^7 stopped the process). A Budget, when
// given, is polled before and after the FLINT factoriser (one call that cannot
// be stopped inside): a stop ends the call with Interrupted and no result.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

struct UniPolyFactorization {
  // Primitive factors with positive leading coefficient, FLINT's order, each
  // in the input's variable; multiplicities at least 1.
  std::vector<std::pair<UniPoly, uint32_t>> factors;
  // Signed content: content * prod factor^multiplicity equals the input.
  BigInt content;

  // content * prod factor^multiplicity, in `var`.
  static UniPoly expand(const UniPolyFactorization& f, ExprId var);
};

struct UniPolyFactorModP {
  // Monic irreducible factors: residues in [0, p), constant term first, length
  // degree + 1; FLINT's order.
  std::vector<std::pair<std::vector<uint64_t>, int32_t>> factors;
  uint64_t modulus;
};

UniPolyFactorization factor_z(const UniPoly& a, Budget* budget = nullptr);
// The same operation under its second name.
inline UniPolyFactorization factor_over_integers(const UniPoly& a) { return factor_z(a); }

// Factors the polynomial with these signed coefficients (constant term first)
// modulo the prime p. The input's leading coefficient is not kept.
// A modulus given as an integer of any size, as a word: one of 2^64 or more
// is FactorError::InvalidModulus naming the 64-bit limit (nmod works in a
// machine word).
uint64_t word_modulus(const BigInt& p);
UniPolyFactorModP factor_univariate_mod_p(const std::vector<int64_t>& coefficients, uint64_t p,
                                           Budget* budget = nullptr);

}  // namespace quorvane
