// Rational roots of rational polynomials and positive divisor lists.
//
// Contract: rational_roots lists every distinct rational root once, in the
// order of the rational-root test's candidates p/q: p runs over the divisors
// of the integer constant term and q over those of the integer leading
// coefficient, both in positive_divisors order, +p/q before −p/q; the root 0
// comes first when present. Two procedures give that list: the candidate scan,
// for small constant terms and leading coefficients only, and the linear
// factors of FLINT's factorisation, sorted into the candidate order without
// listing a single divisor, for everything else. Inputs are read, never
// changed; the zero polynomial has no roots.
//
// positive_divisors lists the divisors of |n| each once, every small divisor
// d (d² ≤ |n|) followed by its cofactor, small divisors ascending. Numbers
// below 2^16 are scanned; larger ones are factored by FLINT, and refused
// (LimitExceeded) above kMaxDivisorListBits bits, where factoring may take
// minutes, or when they have more than kMaxDivisorCount divisors.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// The candidate scan serves polynomials whose integer constant term and
// leading coefficient are both at most this: bench/cpp/bench_puiseux.cpp
// (BM_RationalRoots_Scan, BM_RationalRoots_Factor) finds the scan ahead up to
// 2^4, composite values included, and behind from the composite values near
// 2^6 on; on the commonest edges (z² − 1) it takes half the factoriser's time.
inline constexpr int64_t kRationalRootScanBound = 16;

inline constexpr uint64_t kMaxDivisorListBits = 160;
inline constexpr uint64_t kMaxDivisorCount = uint64_t(1) << 20;

std::vector<BigInt> positive_divisors(const BigInt& n);

// A budget, when given, is polled around the FLINT factorisation.
std::vector<BigRat> rational_roots(std::span<const BigRat> coeffs, Budget* budget = nullptr);

// The two procedures behind rational_roots; both give its answer. The scan
// evaluates every candidate and suits small coefficients only.
std::vector<BigRat> rational_roots_by_scan(std::span<const BigRat> coeffs);
std::vector<BigRat> rational_roots_by_factoring(std::span<const BigRat> coeffs, Budget* budget = nullptr);

}  // namespace quorvane
