#include "core/algebra/fraction_free.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/flint/rat_mat.hpp"

namespace quorvane {

BigRat rational_determinant(const std::vector<std::vector<BigRat>>& rows, Budget* budget) {
  return rational_determinant(rows.size(), square_row_refs(rows), budget);
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(const std::vector<std::vector<BigRat>>& rows,
                                                                  Budget* budget) {
  return rational_inverse(rows.size(), square_row_refs(rows), budget);
}

void check_minor_size(const char* op, size_t rows, size_t cols, const std::vector<RationalRef>& entries) {
  double bits = 0;
  for (size_t i = 0; i < rows; ++i) {
    size_t widest = 0;
    double denominators = 0;
    for (size_t j = 0; j < cols; ++j) {
      const RationalRef& e = entries[i * cols + j];
      widest = std::max(widest, mpz_sizeinbase(e.num, 2));
      if (e.den != nullptr && mpz_cmp_ui(e.den, 1) != 0) denominators += static_cast<double>(mpz_sizeinbase(e.den, 2));
    }
    bits += static_cast<double>(widest) + denominators + 0.5 * std::log2(static_cast<double>(std::max<size_t>(cols, 1)));
  }
  if (bits > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(op) + ": the value could need about " + bits_estimate_text(bits) +
                        " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}


BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  check_minor_size("determinant", n, n, entries);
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
  check_minor_size("inverse", n, n, entries);
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto inverse = FlintRatMat::from_square_refs(n, entries).inverse();
  poll(budget);
  return inverse;
}

}  // namespace quorvane
