// The extended gcd of polynomials over a number field K = Q[y]/(m) from
// images modulo word primes.
//
// Contract: nf_poly_xgcd_modular(k, a, b) answers exactly what the extended
// Euclidean algorithm of core/algebra/dense_poly.hpp answers for a and b over
// K: the monic gcd g and the Bezout pair (s, t) of least degrees, s·a + t·b =
// g. Operands trimmed and nonzero. Each prime's image is the Euclidean run
// over F_p[y]/(m mod p) (core/algebra/number_field_mod_p.hpp); images whose
// gcd has more than the least degree seen are dropped, the rest are lifted by
// Chinese remainders and rational reconstruction. A candidate is returned
// only once proven: s·a + t·b = g exactly, g divides a and b, and s = 0 or
// deg s < deg b − deg g (the least pair is unique), so a wrong lift only
// costs more primes. Absent, to let the caller run the Euclidean algorithm,
// after kNfXgcdUnluckyPrimes unusable primes in a row. The Budget is charged
// one unit per prime.
//
// Cost: a word-size Euclidean run per prime, the number of primes growing
// with the size of the cofactors' coefficients, against the rational
// Euclidean algorithm whose elements grow with every step
// (bench/cpp/bench_field.cpp).
#pragma once

#include <optional>

#include "core/algebra/number_field.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

inline constexpr int kNfXgcdUnluckyPrimes = 32;

std::optional<PolyXgcd<NumberField>> nf_poly_xgcd_modular(const NumberField& k, const NfPoly& a, const NfPoly& b,
                                                          Budget* budget = nullptr);

}  // namespace quorvane
