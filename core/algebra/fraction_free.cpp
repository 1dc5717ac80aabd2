#include "core/algebra/fraction_free.hpp"

#include <utility>

#include "core/flint/rat_mat.hpp"

namespace quorvane {

BigRat rational_determinant(const std::vector<std::vector<BigRat>>& rows, Budget* budget) {
  // FLINT's call cannot be stopped inside: it is charged what the elimination
  // would be charged row update by row update, and polled around.
  charge(budget, static_cast<uint64_t>(rows.size()) * rows.size());
  poll(budget);
  BigRat det = FlintRatMat::from_square_rows(rows).det();
  poll(budget);
  return det;
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(const std::vector<std::vector<BigRat>>& rows,
                                                                  Budget* budget) {
  charge(budget, static_cast<uint64_t>(rows.size()) * rows.size());
  poll(budget);
  auto inverse = FlintRatMat::from_square_rows(rows).inverse();
  poll(budget);
  return inverse;
}

}  // namespace quorvane
