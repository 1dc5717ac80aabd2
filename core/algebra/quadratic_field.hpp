// The quadratic fields Q(√d) as a Field: a + b·√d with a, b exact rationals
// and d a rational that is not a square (d = −1: the Gaussian rationals, with
// √d the pool node sqrt(−1)). The null space solves matrices whose entries
// read as such numbers exactly, the square roots of the quadratic
// eigenvalues included.
//
// Contract: elements are pairs of canonical GMP rationals; inv(0) is absent,
// and the inverse of a + b·√d ≠ 0 is (a − b·√d)/(a² − d·b²), whose divisor
// is nonzero because d is not a square (the caller's promise). Nothing else
// fails.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/field.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// a + b·√d for the field's d.
struct QuadraticNumber {
  BigRat a;
  BigRat b;
};

struct QuadraticField {
  using Element = QuadraticNumber;
  BigRat d;

  bool eq(const Element& x, const Element& y) const { return x.a == y.a && x.b == y.b; }
  Element add(const Element& x, const Element& y) const { return {x.a + y.a, x.b + y.b}; }
  Element sub(const Element& x, const Element& y) const { return {x.a - y.a, x.b - y.b}; }
  Element neg(const Element& x) const { return {-x.a, -x.b}; }
  Element mul(const Element& x, const Element& y) const {
    return {x.a * y.a + d * (x.b * y.b), x.a * y.b + x.b * y.a};
  }
  std::optional<Element> inv(const Element& x) const {
    if (is_zero(x)) return std::nullopt;
    BigRat m = x.a * x.a - d * (x.b * x.b);
    m.invert();
    return Element{x.a * m, -(x.b * m)};
  }
  Element one() const { return {BigRat::from_i64(1), BigRat()}; }
  Element zero() const { return {BigRat(), BigRat()}; }
  bool is_zero(const Element& x) const { return x.a.is_zero() && x.b.is_zero(); }
  Element from_i64(int64_t n) const { return {BigRat::from_i64(n), BigRat()}; }
  uint64_t size_bits(const Element& x) const {
    return x.a.numerator_bits() + x.a.denominator_bits() + x.b.numerator_bits() + x.b.denominator_bits() +
           d.numerator_bits() + d.denominator_bits();
  }
};

static_assert(Field<QuadraticField>);

}  // namespace quorvane
