/*
 * Checks the input of an LLL reduction, hands a copy of the rows to the ball-decision engine, and
 * can separately test whether a basis is already reduced. Reduction throws on bad input, while the
 * test returns the name of the first failed condition. Both share the same shape and delta checks,
 * so they accept the same range of delta.
 */
#include "core/lattice/lll.hpp"

#include <string>

#include "core/errors/area_error.hpp"
#include "core/lattice/float_lll.hpp"
#include "core/lattice/gram_schmidt.hpp"
#include "core/lattice/integral_lll.hpp"

namespace quorvane {

namespace {

// The first row whose length differs from row 0's, if any.
std::optional<size_t> first_ragged_row(const LatticeBasis& rows) {
  // Row 0 sets the length: lengths 3, 3, 2, 4 give index 2, and an empty or single-row list gives
  // nothing.
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != rows[0].size()) return i;
  }
  return std::nullopt;
}

bool delta_in_range(const BigRat& delta) {
  const BigRat quarter(BigInt(1), BigInt(4));
  return delta > quarter && delta < BigInt(1);
}

}  // namespace

void check_lll_delta(const BigRat& delta) {
  if (!delta_in_range(delta)) {
    throw LatticeError(LatticeErrorKind::BadDelta, "LLL Lov\xC3\xA1sz factor \xCE\xB4 must lie strictly between "
                                                   "\xC2\xBC and 1");
  }
}

LatticeBasis lll_reduce(const LatticeBasis& rows, Budget* budget) {
  return lll_reduce_with_delta(rows, BigRat(BigInt(3), BigInt(4)), budget);
}

LatticeBasis lll_reduce_with_delta(const LatticeBasis& rows, const BigRat& delta, Budget* budget) {
  if (rows.empty()) throw LatticeError(LatticeErrorKind::EmptyBasis, "LLL expects at least one basis row");
  if (auto bad = first_ragged_row(rows)) {
    throw LatticeError(LatticeErrorKind::RaggedRow, "row " + std::to_string(*bad) + " has length " +
                                                        std::to_string(rows[*bad].size()) +
                                                        "; expected ambient dimension " +
                                                        std::to_string(rows[0].size()));
  }
  check_lll_delta(delta);
  // Comes after the delta check, so a bad delta throws even for one row; the passes start at k = 1
  // and need a second row.
  if (rows.size() == 1) return rows;
  if (rows.size() > kLllMaxRows) {
    LatticeError e(LatticeErrorKind::Aborted, "LLL reduction takes at most " + std::to_string(kLllMaxRows) +
                                                  " rows; " + std::to_string(rows.size()) + " were given");
    e.set_remediation("reduce at most " + std::to_string(kLllMaxRows) +
                      " rows at a time (a sublattice, or a basis of lower dimension)");
    throw e;
  }
  // The engine works in place on this copy, so the caller's rows stay as they were even when it
  // throws.
  LatticeBasis reduced = rows;
  reduce_lll_ball_decisions(reduced, delta, kLllPassLimit, budget);
  return reduced;
}

std::optional<std::string_view> is_lll_reduced(const LatticeBasis& rows, const BigRat& delta) {
  if (rows.empty() || first_ragged_row(rows)) return "shape";
  if (!delta_in_range(delta)) return "delta";
  const size_t n = rows.size();
  if (n == 1) return std::nullopt;
  IntegralGramSchmidt gs = integral_gram_schmidt(rows);
  // Without this return, rank 0 would skip the loop below and the rows would pass as reduced.
  if (gs.rank == 0) return "lovasz";  // row 0 is zero
  // Past the rank the data stop; at k = rank, B_k = 0 fails the Lovász test.
  BigInt s1, s2;
  // With n = 4 and rank 2, k takes 1 and 2 only.
  for (size_t k = 1; k < n && k <= gs.rank; ++k) {
    // Size is tested before Lovász, so a row failing both reports "size".
    for (size_t j = 0; j < k; ++j) {
      if (gs.exceeds_half(k, j, s1)) return "size";
    }
    if (!gs.lovasz_holds(k, delta, s1, s2)) return "lovasz";
  }
  return std::nullopt;
}

}  // namespace quorvane
