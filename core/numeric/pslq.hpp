// Integer relations among real constants, found by lattice reduction.
//
// Contract: guess_integer_relation looks for integers a_0 .. a_{n-1}, not all
// zero, with a_0 x_0 + ... + a_{n-1} x_{n-1} ~ 0. It works at
// prec = min(precision_bits, kRelationMaxPrecision) bits: the constants are
// rounded to prec bits and scaled so that the largest magnitude is 1, the
// lattice of the rows (e_j, round(2^e x_j)) with e = min(floor(3 prec/4),
// kRelationMaxScaleExponent) is reduced exactly (core/lattice/lll.hpp,
// delta = 3/4), and among the reduced rows whose coefficients are not all zero
// and stay within max_abs_coeff (when given, inclusive) the one with the
// smallest residual |sum a_i x_i| (on the scaled constants, at prec bits; the
// earlier row on ties) is returned when that residual is at most
// n * 2^-floor(3 prec/4). Otherwise the result is absent; that is not an error.
//
// Failures are PslqError values, in this order: TooFewConstants (n < 2),
// PrecisionTooLow (precision_bits < 64), VanishedMagnitudes (every constant
// zero or NaN, or a scaled constant not finite), Lattice (a LatticeError of the
// reduction, its code and remediation kept; more than kRelationMaxConstants
// constants are refused as its Aborted with the count 0 before the lattice is
// built). max_abs_coeff must be non-negative with at most 128 bits
// (ContractViolation otherwise). The caller keeps the constants; nothing is
// kept between calls; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

inline constexpr uint32_t kRelationMaxPrecision = 16384;
inline constexpr long kRelationMaxScaleExponent = 1536;
// The lattice has n rows of entries up to 2^1536 and its reduction costs about
// n^2 to n^3 here: 128 constants at 16384 bits take 12 to 21 seconds
// (bench/python/lattice.py --caps); a thousand would run for hours.
inline constexpr size_t kRelationMaxConstants = 128;

// A budget, when given, is charged by the lattice reduction (Ctrl-C stops it).
std::optional<std::vector<BigInt>> guess_integer_relation(const std::vector<BigFloat>& constants,
                                                          uint32_t precision_bits,
                                                          const std::optional<BigInt>& max_abs_coeff,
                                                          Budget* budget = nullptr);

}  // namespace quorvane
