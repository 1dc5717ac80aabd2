#include "core/algebra/fraction_free.hpp"

#include <utility>

#include "core/flint/rat_mat.hpp"

namespace quorvane {

BigRat rational_determinant(const std::vector<std::vector<BigRat>>& rows, Budget* budget) {
  return rational_determinant(rows.size(), square_row_refs(rows), budget);
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(const std::vector<std::vector<BigRat>>& rows,
                                                                  Budget* budget) {
  return rational_inverse(rows.size(), square_row_refs(rows), budget);
}

BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  // FLINT's call cannot be stopped inside: it is charged what the elimination
  // would be charged row update by row update, and polled around.
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  BigRat det = FlintRatMat::determinant(n, entries);
  poll(budget);
  return det;
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(size_t n, const std::vector<RationalRef>& entries,
                                                                  Budget* budget) {
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto inverse = FlintRatMat::from_square_refs(n, entries).inverse();
  poll(budget);
  return inverse;
}

}  // namespace quorvane
