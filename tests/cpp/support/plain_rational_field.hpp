// The rationals without their FLINT kernels: the generic dense algorithms
// alone, as a reference for the kernels and for the crossover benchmarks.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/rational_field.hpp"

namespace quorvane::test {

// Forwards each operation to a held RationalField, so the arithmetic and its results are that
// field's own, while the wrapper stays an unrelated type that code specialised on RationalField
// does not match.
struct PlainRationalField {
  using Element = BigRat;
  RationalField q;
  bool eq(const BigRat& a, const BigRat& b) const { return q.eq(a, b); }
  BigRat add(const BigRat& a, const BigRat& b) const { return q.add(a, b); }
  // An absent result from q passes through unchanged, so callers must test the optional before
  // using it.
  std::optional<BigRat> inv(const BigRat& a) const { return q.inv(a); }
  BigRat mul(const BigRat& a, const BigRat& b) const { return q.mul(a, b); }
  BigRat neg(const BigRat& a) const { return q.neg(a); }
  BigRat one() const { return q.one(); }
  BigRat sub(const BigRat& a, const BigRat& b) const { return q.sub(a, b); }
  BigRat zero() const { return q.zero(); }
  bool is_zero(const BigRat& a) const { return q.is_zero(a); }
  BigRat from_i64(int64_t n) const { return q.from_i64(n); }
  uint64_t size_bits(const BigRat& a) const { return q.size_bits(a); }
  void add_to(BigRat& r, const BigRat& a) const { q.add_to(r, a); }
  // Both r and scratch are the caller's objects, handed on by reference so that no temporary is
  // created here.
  void sub_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    q.sub_product(r, a, b, scratch);
  }
  void add_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    q.add_product(r, a, b, scratch);
  }
};
// Checked wherever this header is included: dropping a forwarder that Field requires stops
// compilation here.
static_assert(Field<PlainRationalField>);

}  // namespace quorvane::test
