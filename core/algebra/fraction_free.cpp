#include "core/algebra/fraction_free.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  std::vector<BigRat> copies;
  copies.reserve(entries.size());
  for (const RationalRef& e : entries) copies.push_back(copied(e));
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

// FLINT's call `compute` on the n×n matrix of these entries, whose own work
// holds about `room` bits: that with the copies and the helper thread
// checked first, the budget charged what an elimination would be charged
// row update by row update, polled around it and heard (heard_rational_call).
template <class Compute>
auto checked_flint_call(const char* what, double room, size_t n, const std::vector<RationalRef>& entries,
                        Budget* budget, Compute compute) {
  const uint64_t bits = entry_bits(entries);
  require_room_for_elimination(what, room + flint_call_extra_bits(bits), budget);
  charge(budget, static_cast<uint64_t>(n) * n);
  poll(budget);
  auto out = heard_rational_call(budget, bits, entries, std::move(compute));
  poll(budget);
  return out;
}

}  // namespace

BigRat rational_determinant(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  const MinorBits minors = minor_bits(n, n, entries);
  check_minor_size("determinant", minors);
  if (has_large_entry(entries)) {
    require_room_for_large_entries("a determinant", n, n, entries, budget);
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
  return checked_flint_call("a determinant", kDeterminantRoom * minors.held, n, entries, budget,
                            [n](const std::vector<RationalRef>& refs) { return FlintRatMat::determinant(n, refs); });
}

std::optional<std::vector<std::vector<BigRat>>> rational_inverse(size_t n, const std::vector<RationalRef>& entries,
                                                                  Budget* budget) {
  const MinorBits minors = minor_bits(n, n, entries);
  check_minor_size("inverse", minors);
  if (has_large_entry(entries)) {
    // A = S⁻¹·Z with S = diag(scales), so A⁻¹ = Z⁻¹·S = X·S/δ.
    require_room_for_large_entries("an inverse", n, n, entries, budget);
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
  return checked_flint_call("an inverse", kInverseRoom * minors.inverse, n, entries, budget,
                            [n](const std::vector<RationalRef>& refs) {
                              return FlintRatMat::from_square_refs(n, refs).inverse();
                            });
}

void require_room_for_large_entries(const char* what, size_t rows, size_t cols,
                                    const std::vector<RationalRef>& entries, Budget* budget) {
  double all = 0.0, first = 0.0, second = 0.0;
  for (const RationalRef& e : entries) {
    const double bits = static_cast<double>(mpz_sizeinbase(e.num, 2) + (e.den != nullptr ? mpz_sizeinbase(e.den, 2) : 0));
    all += bits;
    if (bits > first) {
      second = first;
      first = bits;
    } else if (bits > second) {
      second = bits;
    }
  }
  double need = all;
  if (rows >= 2 && cols >= 2) need += 8.0 * kLargeOperationReserve + kProductRoom * (first + second);
  require_room_for_elimination(what, need, budget);
}

namespace {

// det(λ·I − M) = Σ c_i λ^i with M = A / d, from the coefficients a_i of
// det(λ·I − A): c_i = a_i / d^(n − i), from the top down, each fraction in
// lowest terms polled.
std::vector<BigRat> monic_from_scaled(FlintRatMat::ScaledCharpoly p, Budget* budget) {
  std::vector<BigRat> out(p.coefficients.size());
  if (p.scale == 1) {
    for (size_t i = 0; i < out.size(); ++i) mpz_swap(mpq_numref(out[i].get_mutable()), p.coefficients[i].get_mutable());
    return out;
  }
  const PolledIntegerRing z(budget);
  BigInt power(int64_t{1});
  for (size_t i = out.size(); i-- > 0;) {
    poll(budget);
    out[i] = z.fraction(p.coefficients[i], power);
    if (i > 0) power = z.mul(power, p.scale);
  }
  return out;
}

// The minors det(a[rows, cols]) of a small square integer matrix, rows and
// cols sets of indices as bit masks (bit i: row or column i), each by
// Laplace's expansion along its first row and computed once: the principal
// minors of every order share their smaller minors. At most 4^n of them are
// held, so this serves orders up to kPrincipalMinorCharpolyOrders only.
class MinorTable {
 public:
  MinorTable(const PolledIntegerRing& z, const std::vector<std::vector<BigInt>>& a, Budget* budget)
      : z_(z), a_(a), budget_(budget), n_(a.size()), memo_(size_t{1} << (2 * a.size())) {}

  const BigInt& minor(uint32_t rows, uint32_t cols) {
    const uint32_t r0 = static_cast<uint32_t>(std::countr_zero(rows));
    if ((rows & (rows - 1)) == 0) return a_[r0][static_cast<uint32_t>(std::countr_zero(cols))];
    std::optional<BigInt>& slot = memo_[(size_t{rows} << n_) | cols];
    if (slot) return *slot;
    charge(budget_, std::popcount(cols));
    const uint32_t below = rows & (rows - 1);
    BigInt sum;
    bool negative = false;  // the sign of the next column's term
    for (uint32_t left = cols; left != 0; left &= left - 1) {
      const uint32_t c = static_cast<uint32_t>(std::countr_zero(left));
      const BigInt& entry = a_[r0][c];
      if (!entry.is_zero()) {
        const BigInt& rest = minor(below, cols & ~(uint32_t{1} << c));
        poll(budget_);
        BigInt term = z_.mul(entry, rest);
        sum = negative ? z_.sub(sum, term) : z_.add(sum, term);
      }
      negative = !negative;
    }
    slot = std::move(sum);
    return *slot;
  }

 private:
  const PolledIntegerRing& z_;
  const std::vector<std::vector<BigInt>>& a_;
  Budget* budget_;
  size_t n_;
  std::vector<std::optional<BigInt>> memo_;
};

// det(λ·I − M) by its principal minors: the coefficient of λ^(n − m) is
// (−1)^m times the sum of the principal minors of order m. Cleared row by
// row (M = diag(d)⁻¹·Z), det(M_S) is det(Z_S) / Π_{i∈S} d_i, so each
// coefficient is one integer over Π d_i, made lowest terms once, and the
// entries grow by their own row's denominators only. Clearing the whole
// matrix by one common denominator d instead (FLINT's integer routes)
// multiplies every entry by all n² denominators, and the coefficients carry
// d^(n − i), whose gcds cost most of the time: a 3×3 of 10^6-bit fractions
// over 5·10^5-bit denominators took 6.3 s, 2.6 s this way. Up to order 4
// any denominator makes it the faster route (bench/python/matrix.py, orders
// 1 to 5 over denominators of 0 to 5·10^5 bits); at order 5 the expansion
// makes more products than Berkowitz's recurrence (1.25 times the time on
// integers), which the row clearing repays once the denominators hold as many
// bits in all as the longest numerator (1.5 s against 4.2 s at 10^5 bits
// over 5·10^4; 0.10 s against 0.10 s over 8 bits). The 4^n minors a
// MinorTable may hold keep it to these orders. Entries that all fit a word
// are FLINT's to take: its images modulo primes are as fast at orders 2 to
// 4 and up to four times as fast at order 5 (30 against 125 µs on numerators
// of 4 to 30 bits; from 100-bit numerators over 50-bit denominators on,
// this route is the faster one at every order).
constexpr size_t kPrincipalMinorCharpolyOrders = 5;
constexpr uint64_t kPrincipalMinorShortestEntryBits = 64;

bool charpoly_by_principal_minors(size_t n, const std::vector<RationalRef>& entries) {
  if (n > kPrincipalMinorCharpolyOrders) return false;
  uint64_t denominators = 0, longest_numerator = 0, longest = 0;
  for (const RationalRef& e : entries) {
    if (e.den != nullptr && mpz_cmp_ui(e.den, 1) != 0) {
      const uint64_t bits = mpz_sizeinbase(e.den, 2);
      denominators += bits;
      longest = std::max(longest, bits);
    }
    longest_numerator = std::max<uint64_t>(longest_numerator, mpz_sizeinbase(e.num, 2));
  }
  longest = std::max(longest, longest_numerator);
  if (denominators == 0 || longest <= kPrincipalMinorShortestEntryBits) return false;
  return n < kPrincipalMinorCharpolyOrders || denominators >= longest_numerator;
}

std::vector<BigRat> principal_minor_charpoly(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  const PolledIntegerRing z(budget);
  ClearedRows cleared = clear_row_denominators(n, n, entries, budget);
  const std::vector<BigInt>& d = cleared.multipliers;
  MinorTable minors(z, cleared.rows, budget);
  std::vector<BigRat> out(n + 1);
  out[n] = BigRat::from_i64(1);
  // The trace as a sum of the diagonal's fractions, whose gcds are of
  // denominators, not of the whole product Π d_i.
  const PolledRationalField q(budget);
  BigRat trace;
  for (size_t i = 0; i < n; ++i) trace = q.add(trace, copied(entries[i * n + i]));
  out[n - 1] = q.neg(trace);
  // outside[S] = Π_{i∉S} d_i, the factor that puts det(M_S) over Π d_i.
  const uint32_t all = static_cast<uint32_t>((size_t{1} << n) - 1);
  std::vector<BigInt> outside(size_t{1} << n, BigInt(int64_t{1}));
  for (uint32_t s = all; s-- > 0;) {
    const uint32_t i = static_cast<uint32_t>(std::countr_zero(~s & all));
    outside[s] = z.mul(outside[s | (uint32_t{1} << i)], d[i]);
  }
  for (size_t m = 2; m <= n; ++m) {
    BigInt sum;
    for (uint32_t s = 1; s <= all; ++s) {
      if (static_cast<size_t>(std::popcount(s)) != m) continue;
      const BigInt& minor = minors.minor(s, s);
      poll(budget);
      sum = z.add(sum, m == n ? minor : z.mul(minor, outside[s]));
    }
    if (m % 2 == 1) sum.negate();
    out[n - m] = z.fraction(sum, outside[0]);
  }
  return out;
}

// det(λ·I − A), lowest degree first, of a square integer matrix by
// Berkowitz's division-free recurrence: the polynomial of the leading
// (k + 1)×(k + 1) block from that of the k×k block A_k by the Toeplitz matrix
// of 1, −a_kk, −R·C, −R·A_k·C, …, with R and C the new row and column beside
// the block. O(n⁴) products, each of large operands polled and checked for
// room by the ring.
std::vector<BigInt> berkowitz_charpoly(const PolledIntegerRing& z, const std::vector<std::vector<BigInt>>& a,
                                       Budget* budget) {
  const size_t n = a.size();
  auto mul = [&](const BigInt& x, const BigInt& y) {
    poll(budget);
    return z.mul(x, y);
  };
  std::vector<BigInt> p{BigInt(int64_t{1})};  // highest degree first
  for (size_t k = 0; k < n; ++k) {
    charge(budget, (k + 1) * (k + 1));
    std::vector<BigInt> s{BigInt(int64_t{1}), -a[k][k]};
    std::vector<BigInt> w(k);
    for (size_t t = 0; t < k; ++t) w[t] = a[t][k];
    for (size_t j = 0; j < k; ++j) {
      BigInt acc;
      for (size_t t = 0; t < k; ++t) acc += mul(a[k][t], w[t]);
      s.push_back(-acc);
      if (j + 1 == k) break;
      std::vector<BigInt> next(k);
      for (size_t r = 0; r < k; ++r) {
        for (size_t t = 0; t < k; ++t) next[r] += mul(a[r][t], w[t]);
      }
      w = std::move(next);
    }
    std::vector<BigInt> q(k + 2);
    for (size_t i = 0; i < k + 2; ++i) {
      for (size_t j = 0; j <= std::min(i, k); ++j) q[i] += mul(s[i - j], p[j]);
    }
    p = std::move(q);
  }
  std::reverse(p.begin(), p.end());
  return p;
}

}  // namespace

std::vector<BigRat> rational_charpoly(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  if (entries.size() != n * n) contract_fail("rational_charpoly: the entries do not make a square matrix");
  if (n == 0) return {BigRat::from_i64(1)};
  const bool large = has_large_entry(entries);
  if (large) require_room_for_large_entries("a characteristic polynomial", n, n, entries, budget);
  if (charpoly_by_principal_minors(n, entries)) {
    if (!large) require_room_for_elimination("a characteristic polynomial", kCharpolyRoom * minor_bits(n, n, entries).held, budget);
    return principal_minor_charpoly(n, entries, budget);
  }
  if (large) {
    // FLINT's call would be one of minutes deaf to Ctrl-C, its FFT scratch
    // unchecked: the recurrence over Z hears a stop and checks the room of
    // each product. A = d·M: the whole matrix cleared as one row, one d for
    // every entry.
    ClearedRows cleared = clear_row_denominators(1, n * n, entries, budget);
    std::vector<std::vector<BigInt>> a(n);
    for (size_t i = 0; i < n; ++i) {
      const auto row = cleared.rows[0].begin() + static_cast<std::ptrdiff_t>(i * n);
      a[i].assign(std::make_move_iterator(row), std::make_move_iterator(row + static_cast<std::ptrdiff_t>(n)));
    }
    return monic_from_scaled({berkowitz_charpoly(PolledIntegerRing(budget), a, budget), std::move(cleared.multipliers[0])},
                             budget);
  }
  return monic_from_scaled(
      checked_flint_call("a characteristic polynomial", kCharpolyRoom * minor_bits(n, n, entries).held, n, entries,
                         budget,
                         [n](const std::vector<RationalRef>& refs) { return FlintRatMat::integer_charpoly(n, refs); }),
      budget);
}

std::vector<BigRat> rational_minimal_polynomial(size_t n, const std::vector<RationalRef>& entries, Budget* budget) {
  poll(budget);
  if (n > 0 && FlintRatMat::nonderogatory_modulo_prime(n, entries)) {
    return rational_charpoly(n, entries, budget);
  }
  return checked_flint_call("a minimal polynomial", kCharpolyRoom * minor_bits(n, n, entries).held, n, entries, budget,
                            [n](const std::vector<RationalRef>& refs) {
                              return FlintRatMat::from_square_refs(n, refs).minpoly().to_rationals();
                            });
}

}  // namespace quorvane
