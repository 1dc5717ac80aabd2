// The Groebner engine's polynomial: integer coefficients over one
// MonomialLayout, terms in descending order of the layout's order (the
// leading term first). Internal to core/poly/groebner.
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

#include <cstdint>
#include <vector>

#include "core/flint/integer.hpp"
#include "core/kernel/bignum.hpp"
#include "core/poly/groebner/gb_poly.hpp"
#include "core/poly/groebner/packed_monomial.hpp"

namespace quorvane {

struct PackedPoly {
  std::vector<uint64_t> mons;  // words() words per term
  std::vector<FlintInteger> coeffs;

  size_t size() const noexcept { return coeffs.size(); }
  bool empty() const noexcept { return coeffs.empty(); }
  const uint64_t* mon(size_t k, size_t words) const noexcept { return mons.data() + k * words; }
  void clear() noexcept {
    mons.clear();
    coeffs.clear();
  }
  void push(const uint64_t* m, size_t words, FlintInteger&& c) {
    mons.insert(mons.end(), m, m + words);
    coeffs.push_back(std::move(c));
  }
};

// Every coefficient times f (f nonzero).
void scale_coefficients(PackedPoly& p, const FlintInteger& f);
// Divides by the gcd of the coefficients and makes the leading coefficient
// positive; zero stays zero.
void make_primitive(PackedPoly& p);
// The largest total degree of a term; 0 for zero.
uint64_t max_term_degree(const PackedPoly& p, const MonomialLayout& layout);

// The integer polynomial P = factor * p, primitive with positive leading
// coefficient; `factor` (may be null) receives that rational factor.
PackedPoly pack_poly(const GbPoly& p, const MonomialLayout& layout, BigRat* factor = nullptr);
// The rational polynomial p / divisor (divisor nonzero) as a GbPoly.
GbPoly unpack_poly(const PackedPoly& p, const MonomialLayout& layout, const BigRat& divisor);
// p divided by its leading coefficient; zero stays zero.
GbPoly unpack_monic(const PackedPoly& p, const MonomialLayout& layout);

}  // namespace quorvane
