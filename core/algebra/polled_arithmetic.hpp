// Z and Q whose operations on numbers of millions of bits hear a stop during
// them: the arithmetic of exact elimination over rational matrices with large
// entries, where one product, exact quotient or gcd runs for seconds to
// minutes (a sum or product of canonical fractions is a gcd or two).
//
// Contract: the values are IntegerRing's and RationalField's. An operation
// whose operands hold more than kLargeOperandBits bits is a polled_call
// (core/base/polled_call.hpp) on copies of the operands, so a stop of
// `budget` (or of the thread's current budget, when it is null) ends it with
// Interrupted within milliseconds; smaller ones run in place.
#pragma once

#include <cstdint>

#include "core/algebra/integer_ring.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/polled_call.hpp"

namespace quorvane {

struct PolledIntegerRing : IntegerRing {
  explicit PolledIntegerRing(Budget* budget_) noexcept : budget(budget_) {}

  Budget* budget;

  BigInt mul(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return a * b;
    return polled_call(budget, bits, [a, b] { return a * b; });
  }
  // a / b for b dividing a.
  BigInt divexact(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return BigInt::divexact(a, b);
    return polled_call(budget, bits, [a, b] { return BigInt::divexact(a, b); });
  }
  BigInt lcm(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return BigInt::lcm(a, b);
    return polled_call(budget, bits, [a, b] { return BigInt::lcm(a, b); });
  }
  // num / den in lowest terms (den nonzero): the gcd is the costly part.
  BigRat fraction(const BigInt& num, const BigInt& den) const {
    const uint64_t bits = num.bit_length() + den.bit_length();
    if (bits <= kLargeOperandBits) return BigRat(num, den);
    return polled_call(budget, bits, [num, den] { return BigRat(num, den); });
  }
};

static_assert(IntegralDomain<PolledIntegerRing>);

struct PolledRationalField : RationalField {
  explicit PolledRationalField(Budget* budget_) noexcept : budget(budget_) {}

  Budget* budget;

  BigRat add(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a + b;
    return polled_call(budget, bits, [a, b] { return a + b; });
  }
  void add_to(BigRat& r, const BigRat& a) const { r = add(r, a); }
  BigRat sub(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a - b;
    return polled_call(budget, bits, [a, b] { return a - b; });
  }
  BigRat mul(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a * b;
    return polled_call(budget, bits, [a, b] { return a * b; });
  }
  // a / b for b nonzero.
  BigRat div(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a / b;
    return polled_call(budget, bits, [a, b] { return a / b; });
  }
};

static_assert(Field<PolledRationalField>);

}  // namespace quorvane
