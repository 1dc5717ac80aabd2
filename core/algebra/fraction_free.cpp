#include "core/algebra/fraction_free.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/integer_ring.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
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

// log2 of Hadamard's bound on the minors of order k = min(rows, cols), read
// along rows (each cleared of its denominators: its widest numerator times
// its denominators, and √(its length)): the k largest of them. A minor has
// only k rows, so a tall matrix is not charged for rows no minor holds.
// `numerator_bits` and `denominator_bits` of each entry are given by
// (line, at).
template <class Bits>
double hadamard_log2(size_t lines, size_t length, size_t k, Bits&& bits) {
  std::vector<double> terms(lines);
  for (size_t i = 0; i < lines; ++i) {
    uint64_t widest = 0;
    uint64_t denominators = 0;
    for (size_t j = 0; j < length; ++j) {
      const auto [numerator, denominator] = bits(i, j);
      widest = std::max<uint64_t>(widest, numerator);
      denominators += denominator;
    }
    terms[i] = static_cast<double>(widest) + static_cast<double>(denominators) +
               0.5 * std::log2(static_cast<double>(std::max<size_t>(length, 1)));
  }
  std::partial_sort(terms.begin(), terms.begin() + static_cast<ptrdiff_t>(k), terms.end(), std::greater<double>());
  return std::accumulate(terms.begin(), terms.begin() + static_cast<ptrdiff_t>(k), 0.0);
}

}  // namespace

void check_minor_size(const char* op, size_t rows, size_t cols, const std::vector<RationalRef>& entries) {
  const size_t k = std::min(rows, cols);
  // The sizes once per entry (a denominator of 1 counts nothing), then read
  // along rows and along columns (the transpose has the same minors): the
  // smaller bound holds.
  std::vector<std::pair<uint64_t, uint64_t>> bits(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    const RationalRef& q = entries[e];
    const bool whole = q.den == nullptr || mpz_cmp_ui(q.den, 1) == 0;
    bits[e] = {mpz_sizeinbase(q.num, 2), whole ? 0 : mpz_sizeinbase(q.den, 2)};
  }
  const double estimate =
      std::min(hadamard_log2(rows, cols, k, [&](size_t i, size_t j) { return bits[i * cols + j]; }),
               hadamard_log2(cols, rows, k, [&](size_t j, size_t i) { return bits[i * cols + j]; }));
  if (estimate > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(op) + ": the value could need about " + bits_estimate_text(estimate) +
                        " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

bool has_large_entry(const std::vector<RationalRef>& entries) {
  // The limb counts bound the bits from above: only entries near the bound
  // are measured exactly (this runs before every exact elimination).
  constexpr size_t kLimbBits = sizeof(mp_limb_t) * 8;
  return std::any_of(entries.begin(), entries.end(), [](const RationalRef& e) {
    const size_t limbs = mpz_size(e.num) + (e.den != nullptr ? mpz_size(e.den) : 0);
    if (limbs * kLimbBits <= kLargeOperandBits) return false;
    const uint64_t bits = mpz_sizeinbase(e.num, 2) + (e.den != nullptr ? mpz_sizeinbase(e.den, 2) : 0);
    return bits > kLargeOperandBits;
  });
}

BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  check_minor_size("determinant", n, n, entries);
  if (has_large_entry(entries)) {
    const PolledIntegerRing z(budget);
    ClearedRows cleared = clear_row_denominators(n, n, entries, budget);
    const std::vector<BigInt>& scales = cleared.multipliers;
    BigInt det = bareiss_determinant(z, std::move(cleared.rows), budget);
    BigInt scale(int64_t{1});
    for (const BigInt& s : scales) {
      poll(budget);
      scale = z.mul(scale, s);
    }
    poll(budget);
    return z.fraction(det, scale);
  }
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
  if (has_large_entry(entries)) {
    // A = S⁻¹·Z with S = diag(scales), so A⁻¹ = Z⁻¹·S = X·S/δ.
    const PolledIntegerRing z(budget);
    ClearedRows cleared = clear_row_denominators(n, n, entries, budget);
    const std::vector<BigInt>& scales = cleared.multipliers;
    auto inverse = bareiss_inverse(z, std::move(cleared.rows), budget);
    if (!inverse) return std::nullopt;
    const auto& [x, delta] = *inverse;
    std::vector<std::vector<BigRat>> out(n, std::vector<BigRat>(n));
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        poll(budget);
        out[i][j] = z.fraction(z.mul(x[i][j], scales[j]), delta);
      }
    }
    return out;
  }
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto inverse = FlintRatMat::from_square_refs(n, entries).inverse();
  poll(budget);
  return inverse;
}

}  // namespace quorvane
