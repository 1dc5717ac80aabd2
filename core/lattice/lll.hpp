// Exact LLL reduction of integer lattices.
//
// Contract: the rows are a basis, n rows of m arbitrary-precision integers,
// linearly independent over Q; the caller keeps them and gets a new list. The
// result spans the same lattice, has n rows, and satisfies both LLL conditions
// exactly for the Lovász factor delta: |mu_kj| <= 1/2 for j < k and
// B_k >= (delta - mu_{k,k-1}^2) B_{k-1}. It is the basis textbook exact LLL
// leaves, row for row and in its order, whatever the size of the basis: every
// decision is the exact reduction's (core/lattice/integral_lll.hpp), taken
// from it or from a ball that encloses its exact value and settles it
// (core/lattice/float_lll.hpp). No floating-point reduction runs first, since
// another reduced basis of the same lattice would in general come out.
// Nothing is kept between calls; any thread.
//
// Failures are LatticeError values, checked in this order before arithmetic:
// EmptyBasis, RaggedRow (the first row whose length differs from row 0's),
// BadDelta (delta not strictly between 1/4 and 1). Aborted reports 2000001
// when the exact reduction needs more than kLllPassLimit passes, and 0 for
// linearly dependent rows (a zero row included), which have no reduced basis,
// and for a basis of more than kLllMaxRows rows (an oversized basis).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/lattice/basis.hpp"

namespace quorvane {

// Passes of the exact reduction (each an advance or a swap) before Aborted.
inline constexpr uint64_t kLllPassLimit = 2'000'000;

// Rows of the largest basis reduced. The pass limit does not bound the work
// of a large basis: the exact data alone are n^2/2 integers of up to n times
// the entries' bits, so a list of a few thousand rows would run for days and
// outgrow memory long before its last pass. 256 square rows of 62-bit entries
// take about two minutes (bench/python/lattice.py --caps).
inline constexpr size_t kLllMaxRows = 256;

// delta = 3/4. A budget, when given, is charged by the passes of the exact
// reduction (integral_lll.hpp), the same whichever engine takes them, so Ctrl-C or a work limit stops it.
LatticeBasis lll_reduce(const LatticeBasis& rows, Budget* budget = nullptr);
LatticeBasis lll_reduce_with_delta(const LatticeBasis& rows, const BigRat& delta, Budget* budget = nullptr);

// Nothing when 1/4 < delta < 1, else throws LatticeError::BadDelta.
void check_lll_delta(const BigRat& delta);

// Nothing when the rows are LLL-reduced for delta, else the first failed
// condition: "shape" (no rows, or rows of different lengths), "delta" (out of
// range), then for k = 1 .. n-1 "size" (some |mu_kj| > 1/2) or "lovasz".
// Linearly dependent rows fail at the first row k with B_k = 0 ("size" when
// that row is not size-reduced, else "lovasz"; "lovasz" at k = 1 when row 0 is
// zero). A single row is reduced.
std::optional<std::string_view> is_lll_reduced(const LatticeBasis& rows, const BigRat& delta);

}  // namespace quorvane
