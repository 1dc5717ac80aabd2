// The Gaussian rationals Q(i) as a Field: a + b·i with a, b exact rationals.
// The null space solves matrices whose entries read as such numbers exactly,
// with i the pool node sqrt(−1).
//
// Contract: elements are pairs of canonical GMP rationals; inv(0) is absent
// and the inverse of a + b·i ≠ 0 is (a − b·i)/(a² + b²), whose divisor is
// positive. Nothing else fails.
#pragma once

#include <cstdint>
#include <optional>

#include "core/field/field.hpp"
#include "core/kernel/bignum.hpp"

namespace quorvane {

// A Gaussian rational a + b·i.
struct GaussianRational {
  BigRat re;
  BigRat im;
};

struct GaussianField {
  using Element = GaussianRational;

  bool eq(const Element& a, const Element& b) const { return a.re == b.re && a.im == b.im; }
  Element add(const Element& a, const Element& b) const { return {a.re + b.re, a.im + b.im}; }
  Element sub(const Element& a, const Element& b) const { return {a.re - b.re, a.im - b.im}; }
  Element neg(const Element& a) const { return {-a.re, -a.im}; }
  Element mul(const Element& a, const Element& b) const {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  std::optional<Element> inv(const Element& a) const {
    if (is_zero(a)) return std::nullopt;
    BigRat m = a.re * a.re + a.im * a.im;
    m.invert();
    return Element{a.re * m, -(a.im * m)};
  }
  Element one() const { return {BigRat::from_i64(1), BigRat()}; }
  Element zero() const { return {BigRat(), BigRat()}; }
  bool is_zero(const Element& a) const { return a.re.is_zero() && a.im.is_zero(); }
  Element from_i64(int64_t n) const { return {BigRat::from_i64(n), BigRat()}; }
  uint64_t size_bits(const Element& a) const {
    return a.re.numerator_bits() + a.re.denominator_bits() + a.im.numerator_bits() + a.im.denominator_bits();
  }
};

static_assert(Field<GaussianField>);

}  // namespace quorvane
