/*
 * Brings a rational matrix to reduced form in a single FLINT call and reads null space vectors
 * from the result. The grid overload only builds references into its grid and forwards them, so
 * the size test, room check and budget charge are made in one place. The column count given to
 * nullspace_from_echelon must be that of the reduced matrix.
 */
#include "core/matrix/reduced_row_echelon.hpp"

#include <algorithm>

#include "core/algebra/fraction_free.hpp"

namespace quorvane {

std::optional<ReducedRowEchelon> reduced_row_echelon(size_t rows, size_t cols, const std::vector<RationalRef>& entries,
                                                Budget* budget) {
  if (has_large_entry(entries)) return std::nullopt;
  require_room_for_elimination("a reduced row echelon form", kDeterminantRoom * minor_bits(rows, cols, entries).held,
                               budget);
  const FlintMat m = FlintMat::from_rational_refs(rows, cols, entries);
  // One call that cannot be stopped inside: charged what elimination would
  // be charged row update by row update, and polled around.
  charge(budget, static_cast<uint64_t>(rows) * std::min<uint64_t>(rows, cols));
  poll(budget);
  ReducedRowEchelon out{{}, m.rref()};
  poll(budget);
  for (uint64_t k = 0; k < out.form.rank; ++k) {
    // Row k lies below the rank, so it has a nonzero numerator and the scan ends inside the row.
    size_t c = 0;
    while (out.form.numerators.entry_is_zero(k, c)) ++c;
    out.pivot_columns.push_back(c);
  }
  return out;
}

std::optional<ReducedRowEchelon> reduced_row_echelon(const RationalGrid& grid, size_t cols, Budget* budget) {
  return reduced_row_echelon(grid.size(), cols, grid_refs(grid, cols), budget);
}

std::vector<std::vector<BigRat>> nullspace_from_echelon(const ReducedRowEchelon& echelon, size_t cols) {
  std::vector<bool> is_pivot(cols, false);
  for (size_t c : echelon.pivot_columns) is_pivot[c] = true;
  const BigInt denominator = integer_from_fmpz(echelon.form.denominator);
  std::vector<std::vector<BigRat>> out;
  for (size_t f = 0; f < cols; ++f) {
    if (is_pivot[f]) continue;
    std::vector<BigRat> v(cols);
    v[f] = BigRat(BigInt(int64_t{1}));
    // With denominator 3 and numerator rows (3, 0, 2) and (0, 3, -1), the free column f = 2 gives
    // v = (-2/3, 1/3, 1).
    for (size_t k = 0; k < echelon.pivot_columns.size(); ++k) {
      if (echelon.form.numerators.entry_is_zero(k, f)) continue;
      BigInt numerator = integer_from_fmpz(echelon.form.numerators.entry(k, f));
      numerator.negate();
      v[echelon.pivot_columns[k]] = BigRat(numerator, denominator);
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace quorvane
