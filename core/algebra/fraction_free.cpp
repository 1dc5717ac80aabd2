#include "core/algebra/fraction_free.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/integer_ring.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/flint/heard_call.hpp"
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

// log2 of Hadamard's bound on the minors read along rows (each cleared of
// its denominators: its widest numerator times its denominators, and
// √(its length)), one term a row, largest first: the sum of the first k
// bounds the minors of order k. A minor has only k rows, so a tall matrix
// is not charged for rows no minor holds. `numerator_bits` and
// `denominator_bits` of each entry are given by (line, at).
template <class Bits>
std::vector<double> hadamard_terms(size_t lines, size_t length, Bits&& bits) {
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
  std::sort(terms.begin(), terms.end(), std::greater<double>());
  return terms;
}

// The bounds below from one reading of the terms (rows × cols, k = min).
MinorBits minor_bits_of(const std::vector<double>& terms, size_t rows, size_t cols) {
  const size_t k = std::min(rows, cols);
  MinorBits out;
  double prefix = 0.0;
  double previous = 0.0;
  for (size_t t = 1; t <= k; ++t) {
    previous = prefix;
    prefix += terms[t - 1];
    // Entry (i, j) of a fraction-free elimination ends as a minor of order
    // min(i, j) + 1: rows + cols − 2t + 1 entries hold one of order t.
    out.held += static_cast<double>(rows + cols - 2 * t + 1) * prefix;
  }
  out.largest = prefix;
  // Each entry of an inverse is a cofactor over the determinant.
  out.inverse = static_cast<double>(rows) * static_cast<double>(cols) * (previous + prefix);
  return out;
}

}  // namespace

MinorBits minor_bits(size_t rows, size_t cols, const std::vector<RationalRef>& entries) {
  // The sizes once per entry (a denominator of 1 counts nothing), then read
  // along rows and along columns (the transpose has the same minors): the
  // smaller bounds hold.
  std::vector<std::pair<uint64_t, uint64_t>> bits(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    const RationalRef& q = entries[e];
    const bool whole = q.den == nullptr || mpz_cmp_ui(q.den, 1) == 0;
    bits[e] = {mpz_sizeinbase(q.num, 2), whole ? 0 : mpz_sizeinbase(q.den, 2)};
  }
  const MinorBits along_rows =
      minor_bits_of(hadamard_terms(rows, cols, [&](size_t i, size_t j) { return bits[i * cols + j]; }), rows, cols);
  const MinorBits along_cols =
      minor_bits_of(hadamard_terms(cols, rows, [&](size_t j, size_t i) { return bits[i * cols + j]; }), cols, rows);
  return {std::min(along_rows.largest, along_cols.largest), std::min(along_rows.held, along_cols.held),
          std::min(along_rows.inverse, along_cols.inverse)};
}

void check_minor_size(const char* op, size_t rows, size_t cols, const std::vector<RationalRef>& entries) {
  check_minor_size(op, minor_bits(rows, cols, entries));
}

void check_minor_size(const char* op, const MinorBits& bits) {
  if (bits.largest > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(op) + ": the value could need about " + bits_estimate_text(bits.largest) +
                        " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

void require_room_for_elimination(const char* what, double bits, Budget* budget) {
  const double bytes = bits / 8.0;
  // Everyday matrices stop here, without reading the limits or waiting.
  if (bytes < kUncheckedAllocationBytes) return;
  await_helper(budget);
  require_allocatable(bytes, what);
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

namespace {

// An upper bound on the bits of all the entries, from their limb counts.
uint64_t entry_bits(const std::vector<RationalRef>& entries) {
  constexpr uint64_t kLimbBits = sizeof(mp_limb_t) * 8;
  uint64_t limbs = 0;
  for (const RationalRef& e : entries) limbs += mpz_size(e.num) + (e.den != nullptr ? mpz_size(e.den) : 0);
  return limbs * kLimbBits;
}

// FLINT's determinant and inverse are single calls that cannot be stopped
// inside: on a matrix of tens of millions of bits (a 20×20 of 200,000-bit
// integers) they run for minutes. Past kLargeOperandBits bits of entries in
// all the call is a heard FLINT call (core/flint/heard_call.hpp) on copies of
// the entries (it must own what it reads), so Ctrl-C ends it at once.
// `compute` reads the entries and returns GMP values only.
template <class Compute>
auto heard_rational_call(Budget* budget, uint64_t bits, const std::vector<RationalRef>& entries, Compute compute) {
  if (bits <= kLargeOperandBits) return compute(entries);
  std::vector<BigRat> copies(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    mpq_ptr q = copies[e].get_mutable();
    mpz_set(mpq_numref(q), entries[e].num);  // canonical already
    if (entries[e].den != nullptr) mpz_set(mpq_denref(q), entries[e].den);
  }
  return heard_flint_call(budget, bits, [copies = std::move(copies), compute = std::move(compute)] {
    std::vector<RationalRef> refs;
    refs.reserve(copies.size());
    for (const BigRat& q : copies) refs.push_back({mpq_numref(q.get()), mpq_denref(q.get())});
    return compute(refs);
  });
}

// What a heard FLINT call holds besides its elimination: the copies of the
// entries and FLINT's own (its integer matrix), and the helper thread.
double flint_call_extra_bits(uint64_t bits) {
  return 2.0 * static_cast<double>(bits) + (bits > kLargeOperandBits ? 8.0 * kLargeOperationReserve : 0.0);
}

}  // namespace

BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  const MinorBits minors = minor_bits(n, n, entries);
  check_minor_size("determinant", minors);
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
  // FLINT's call is charged what the elimination would be charged row
  // update by row update, and polled around.
  const uint64_t bits = entry_bits(entries);
  require_room_for_elimination("a determinant", kDeterminantRoom * minors.held + flint_call_extra_bits(bits), budget);
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  BigRat det = heard_rational_call(budget, bits, entries, [n](const std::vector<RationalRef>& refs) {
    return FlintRatMat::determinant(n, refs);
  });
  poll(budget);
  return det;
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(size_t n, const std::vector<RationalRef>& entries,
                                                                  Budget* budget) {
  const MinorBits minors = minor_bits(n, n, entries);
  check_minor_size("inverse", minors);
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
  const uint64_t bits = entry_bits(entries);
  require_room_for_elimination("an inverse", kInverseRoom * minors.inverse + flint_call_extra_bits(bits), budget);
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto inverse = heard_rational_call(budget, bits, entries, [n](const std::vector<RationalRef>& refs) {
    return FlintRatMat::from_square_refs(n, refs).inverse();
  });
  poll(budget);
  return inverse;
}

}  // namespace quorvane
