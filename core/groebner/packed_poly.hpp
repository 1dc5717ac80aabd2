// The Groebner engine's polynomial: integer coefficients over one
// MonomialLayout, terms in descending order of the layout's order (the
// leading term first). Internal to core/groebner.
//
// Contract:
// - No zero coefficient is stored. Coefficients are FLINT integers, owned one
//   by one (FlintInteger), so small ones take no allocation.
// - The engine works fraction-free: a PackedPoly stands for a rational
//   polynomial up to a nonzero rational factor; the conversions below say
//   which factor. Basis elements are kept primitive with a positive leading
//   coefficient.
// - pack() throws PackedOverflow when an exponent does not fit the layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/integer.hpp"
#include "core/base/bignum.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/groebner/packed_monomial.hpp"

namespace quorvane {

class PackedPoly {
 public:
  PackedPoly() = default;
  // Copies hold the live terms only.
  PackedPoly(const PackedPoly& other);
  PackedPoly& operator=(const PackedPoly& other);
  PackedPoly(PackedPoly&&) noexcept = default;
  PackedPoly& operator=(PackedPoly&&) noexcept = default;

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Drops the terms but keeps the storage, and the limbs of the integers in
  // it, for the next use: a reduction allocates almost nothing once warm.
  void clear() noexcept { size_ = 0; }
  void reserve(size_t terms, size_t words);

  const uint64_t* mon(size_t k, size_t words) const noexcept { return mons_.data() + k * words; }
  const FlintInteger& coeff(size_t k) const noexcept { return coeffs_[k]; }
  FlintInteger& coeff(size_t k) noexcept { return coeffs_[k]; }
  const FlintInteger& leading_coeff() const noexcept { return coeffs_[0]; }
  FlintInteger* coeffs_begin() noexcept { return coeffs_.data(); }
  FlintInteger* coeffs_end() noexcept { return coeffs_.data() + size_; }
  const FlintInteger* coeffs_begin() const noexcept { return coeffs_.data(); }
  const FlintInteger* coeffs_end() const noexcept { return coeffs_.data() + size_; }

  // Appends the term (m, c), swapping c into place: c receives whatever the
  // slot held before.
  void push_swap(const uint64_t* m, size_t words, FlintInteger& c) {
    FlintInteger& slot = open_slot(m, words);
    slot.swap(c);
  }
  void push_copy(const uint64_t* m, size_t words, const FlintInteger& c) { open_slot(m, words).set(c); }
  void push(const uint64_t* m, size_t words, FlintInteger&& c) { push_swap(m, words, c); }
  // For loops that fill many terms: after reserve(size() + n, words), terms
  // size() ... size() + n - 1 may be written through mons_data() and
  // coeffs_begin() and then kept by set_size().
  uint64_t* mons_data() noexcept { return mons_.data(); }
  void set_size(size_t terms, size_t words) noexcept {
    words_ = words;
    size_ = terms;
  }
  // Appends a term whose monomial the caller writes at the returned pointer
  // and whose coefficient it sets through `slot`.
  uint64_t* push_raw(size_t words, FlintInteger*& slot) {
    if (coeffs_.size() == size_ || mons_.size() < (size_ + 1) * words) [[unlikely]] grow(words);
    words_ = words;
    slot = &coeffs_[size_];
    return mons_.data() + (size_++) * words;
  }

 private:
  FlintInteger& open_slot(const uint64_t* m, size_t words) {
    FlintInteger* slot;
    uint64_t* dst = push_raw(words, slot);
    for (size_t k = 0; k < words; ++k) dst[k] = m[k];
    return *slot;
  }
  // Room for at least one more term (storage doubles).
  void grow(size_t words);

  size_t words_ = 0;                  // per monomial, as the last push said
  std::vector<uint64_t> mons_;        // words_ per term; past the live terms, spare
  std::vector<FlintInteger> coeffs_;  // past size_, spare integers kept for reuse
  size_t size_ = 0;
};

// Every coefficient times f (f nonzero).
void scale_coefficients(PackedPoly& p, const FlintInteger& f);
// Divides by the gcd of the coefficients and makes the leading coefficient
// positive; zero stays zero. Charges `budget` (nullptr: the current budget)
// per coefficient by its size in words.
void make_primitive(PackedPoly& p, Budget* budget = nullptr);
// The largest total degree of a term; 0 for zero.
uint64_t max_term_degree(const PackedPoly& p, const MonomialLayout& layout);

// The integer polynomial P = factor * p, primitive with positive leading
// coefficient; `factor` (may be null) receives that rational factor.
PackedPoly pack_poly(const GbPoly& p, const MonomialLayout& layout, BigRat* factor = nullptr);
// The generators seen so far, by value: a generator equal to an earlier
// one up to a rational factor (equal once packed: primitive, leading
// coefficient positive) adds nothing to the ideal but pairs with every
// element, so the algorithms take each once and n copies cost one, not n^2
// pairs.
class PackedGenerators {
 public:
  explicit PackedGenerators(size_t words) : words_(words) {}
  // True the first time a polynomial equal to p is offered (p is then kept).
  bool first_time(const PackedPoly& p);

 private:
  size_t words_;
  std::unordered_map<uint64_t, std::vector<PackedPoly>> by_hash_;
};

// The rational polynomial p / divisor (divisor nonzero) as a GbPoly.
GbPoly unpack_poly(const PackedPoly& p, const MonomialLayout& layout, const BigRat& divisor);
// p divided by its leading coefficient; zero stays zero.
GbPoly unpack_monic(const PackedPoly& p, const MonomialLayout& layout);

}  // namespace quorvane
