// Exact LLL reduction on fraction-free Gram–Schmidt data.
//
// Contract: reduces `rows` in place: n >= 2 equally long rows (checked by the
// caller) and a Lovász factor 1/4 < delta < 1 (canonical, checked by the
// caller). Each pass size-reduces row k against rows k-1 .. 0 (|mu_kj| <= 1/2,
// the multiple being mu_kj rounded to the nearest integer, halves away from
// zero), then tests the Lovász condition at k exactly: it advances k when the
// condition holds and swaps rows k-1 and k otherwise. The decisions are those
// of textbook exact LLL with full recomputation; only the bookkeeping is
// incremental (integers d_i and lambda_ij, Cohen's integral form), so every
// comparison is an exact integer comparison.
//
// Failures: LatticeError::Aborted with the count pass_limit + 1 when
// pass_limit passes do not finish (the rows are then unspecified), and
// LatticeError::Aborted with the count 0 for rows that are linearly dependent
// (detected before the first pass, rows unchanged).
#pragma once

#include <cstdint>

#include "core/errors/area_error.hpp"
#include "core/kernel/bignum.hpp"
#include "core/lattice/basis.hpp"

namespace quorvane {

void reduce_integral_lll(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit);

// LatticeError::Aborted reporting `passes`.
LatticeError lll_aborted(uint64_t passes);

// The nearest integer to num/den (den > 0) as the reduction takes it: halves
// away from zero, the quotient first rounded to a 4096-bit float (which only
// matters beyond 2^4000, where the reduction then takes several steps).
void nearest_integer_for_reduction(const BigInt& num, const BigInt& den, BigInt& out);

}  // namespace quorvane
