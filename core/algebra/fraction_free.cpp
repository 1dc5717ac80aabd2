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

namespace {

// Refuses a determinant (or inverse) whose value could pass kMaxPowerBits:
// FLINT allocates for it inside one call, where GMP stops the process when
// memory runs out (three entries of 2^(10^9) + k a row did under a 2 GB
// limit). The bound is Hadamard's over the rows cleared of denominators:
// each row's largest numerator times its denominators, and √n a row.
void check_determinant_size(const char* op, size_t n, const std::vector<RationalRef>& entries) {
  double bits = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t widest = 0;
    double denominators = 0;
    for (size_t j = 0; j < n; ++j) {
      const RationalRef& e = entries[i * n + j];
      widest = std::max(widest, mpz_sizeinbase(e.num, 2));
      if (e.den != nullptr && mpz_cmp_ui(e.den, 1) != 0) denominators += static_cast<double>(mpz_sizeinbase(e.den, 2));
    }
    bits += static_cast<double>(widest) + denominators + 0.5 * std::log2(static_cast<double>(n));
  }
  if (bits > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(op) + ": the value could need about " + bits_estimate_text(bits) +
                        " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

}  // namespace

BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  check_determinant_size("determinant", n, entries);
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
  check_determinant_size("inverse", n, entries);
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto inverse = FlintRatMat::from_square_refs(n, entries).inverse();
  poll(budget);
  return inverse;
}

}  // namespace quorvane
