// The gcd of two multivariate integer polynomials by sparse interpolation
// modulo primes (Zippel's sparse modular gcd).
//
// Contract:
// - The result is the gcd over Z up to its integer content: primitive, with a
//   positive coefficient on its greatest term. Both inputs over the same
//   variable list (SparseGcdError::IncompatibleVariables otherwise); a zero
//   input gives a copy of the other unchanged.
// - The content in the first variable is split off first (gcds of the
//   coefficient polynomials in the other variables); the primitive parts'
//   gcd is found from images modulo primes. Each image is the monic gcd at
//   the point, scaled by the gcd gamma of the two leading coefficients, so
//   the images of different primes and points are images of one polynomial.
//   The interpolation's points are multiplied by a random scale per prime,
//   so a gamma that vanishes at a small integer cannot spoil every prime.
//   Images of more than the least degree seen (unlucky primes and points)
//   are dropped, and every answer is checked by exact division of both
//   inputs before it is returned: a wrong lift only costs more primes. A lift
//   whose coefficients are all far below the modulus is tried at once, else
//   when two lifts agree or the primes pass the bound.
// - Cost: the inputs are evaluated through TailEvaluator
//   (core/sparse/tail_evaluator.hpp), one product per term and point along
//   the interpolation's runs of anchor powers, and the dense univariate steps
//   stop at the degrees met rather than the bounds
//   (VectorInterpOptions::stop_early), which the exact division check makes
//   safe (bench/python/sparse_gcd.py).
// - term_bound bounds the terms of each coefficient of the gcd in the first
//   variable, degree_bound its degree in each other variable; gamma's terms
//   and degree are added internally. Interpolation failures on too many
//   primes in a row are SparseGcdError::Interp carrying the last one; a
//   failed lift is SparseGcdError::Crt. A Budget, when given, is charged
//   one unit per evaluation of the gcd at a point.
#pragma once

#include <cstdint>
#include <span>

#include "core/algebra/prime_field.hpp"
#include "core/base/budget.hpp"
#include "core/poly/multipoly.hpp"
#include "core/poly/multipoly_fp.hpp"

namespace quorvane {

// Interpolation failures, and unlucky primes or points, tolerated in a row
// before the gcd gives up.
inline constexpr int kSparseGcdFailures = 8;
inline constexpr int kSparseGcdUnlucky = 64;
// The smallest prime the images are taken modulo.
inline constexpr uint64_t kSparseGcdMinPrime = uint64_t{1} << 24;

MultiPoly gcd_sparse(const MultiPoly& f, const MultiPoly& g, uint64_t term_bound, uint32_t degree_bound,
                     uint64_t seed, Budget* budget = nullptr);

// F at (x_0, y_0, ..., y_(n-2)) as a polynomial in x_0 (missing point values
// read 0).
FpPoly eval_tail_mod_p(const MultiPolyFp& poly, std::span<const uint64_t> y);

}  // namespace quorvane
