// Exact LLL reduction on fraction-free Gram–Schmidt data.
//
// Contract: reduces `rows` in place: n >= 2 equally long rows (checked by the
// caller) and a Lovász factor 1/4 < delta < 1 (canonical, checked by the
// caller). Each pass size-reduces row k against rows k-1 .. 0 (|mu_kj| <= 1/2,
// the multiple being mu_kj rounded to the nearest integer, halves away from
// zero), then tests the Lovász condition at k exactly: it advances k when the
// condition holds and swaps rows k-1 and k otherwise. The decisions, and so
// the rows and the pass count, are those of textbook exact LLL with full
// recomputation; only the bookkeeping differs: the integers d_i and lambda_ij
// of Cohen's integral form, kept up to date and computed for a row when the
// reduction first reaches it, so every comparison is an exact integer
// comparison.
//
// A budget, when given, is charged k + 1 units per pass at row k, so its poll
// (Ctrl-C) or work limit stops a long reduction; `rows` are then unchanged.
//
// Failures: LatticeError::Aborted with the count pass_limit + 1 when
// pass_limit passes do not finish, and LatticeError::Aborted with the count 0
// for rows that are linearly dependent (detected before the first pass). The
// rows are unchanged after either.
#pragma once

#include <cstdint>

#include "core/errors/area_error.hpp"
#include "core/flint/integer.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/lattice/basis.hpp"
#include "core/lattice/row_ops.hpp"

namespace quorvane {

// Returns the number of passes.
uint64_t reduce_integral_lll(LatticeBasis& rows, const BigRat& delta, uint64_t pass_limit, Budget* budget = nullptr);

// Where a run stands: the row k of the next pass, the passes done, and
// whether the pass at k has been charged to the budget already (a run taken
// over in the middle of a pass).
struct LllPosition {
  size_t k = 1;
  uint64_t passes = 0;
  bool charged = false;
};

// The same reduction on rows (independent) from `at`, so that another engine
// can hand its run over or take it: true when it finished, false when it
// stopped at the start of a pass because the data of a newly reached row grew
// wider than width_limit bits (0: never); `at` is then where it stopped, and
// the pass count in all when it finished. After a throw the rows are as the
// failure left them.
bool run_integral_lll(std::vector<FlintRow>& rows, LllPosition& at, const BigRat& delta, uint64_t pass_limit,
                      Budget* budget, slong width_limit);

// LatticeError::Aborted reporting `passes`.
LatticeError lll_aborted(uint64_t passes);

// The nearest integer to num/den as the reduction takes it: halves away from
// zero, the quotient first rounded to a 4096-bit float (which only matters
// beyond 2^4000, where the reduction then takes several steps). den must be
// positive (ContractViolation otherwise).
void nearest_integer_for_reduction(const FlintInteger& num, const FlintInteger& den, FlintInteger& out);

}  // namespace quorvane
