// Z and Q whose operations on numbers of millions of bits hear a stop during
// them: the arithmetic of exact elimination over rational matrices with large
// entries, where one product, exact quotient or gcd runs for seconds to
// minutes (a sum or product of canonical fractions is a gcd or two).
//
// Contract: the values are IntegerRing's and RationalField's. An operation
// whose operands hold more than kLargeOperandBits bits is a polled_call
// (core/base/polled_call.hpp) on copies of the operands, so a stop of
// `budget` (or of the thread's current budget, when it is null) ends it with
// Interrupted within milliseconds; smaller ones run in place. Before such an
// operation an abandoned one still running is waited for, polling, and the
// memory it takes at once decides where it runs
// (core/base/large_operation_place.hpp): on the helper where it fits beside
// what the helper maps, here, deaf, where only it fits and it is brief (its
// kind's deaf_bits), else nowhere: it is refused with AllocationRefused
// (MemoryError) at once, not left to GMP, which ends the process, nor run
// here for seconds to minutes unheard.
#pragma once

#include <cstdint>
#include <utility>

#include "core/algebra/integer_ring.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/large_operation_place.hpp"
#include "core/base/polled_call.hpp"

namespace quorvane {

// The memory a large GMP operation takes at once, in units of its operands'
// bytes: a product or exact quotient holds its result beside the operands
// and FFT scratch of about twice the result; a gcd (every sum, product and
// quotient of canonical fractions makes one or two) holds cofactor matrices
// and copies of several times the operands. Checked before the operation
// (memory_room.hpp), since GMP ends the process on an allocation that fails.
inline constexpr double kProductRoom = 4.0;
inline constexpr double kGcdRoom = 8.0;
// What an exact elimination sets aside per large step besides its values
// (fraction_free.hpp): a helper thread's stack and malloc arena (72 MiB of
// address space), and room for the stacks to grow.
inline constexpr double kLargeOperationReserve = double(uint64_t(96) << 20);

// The kinds of large operation of Z and Q: the memory each takes at once in
// units of its operands' bytes (kProductRoom, kGcdRoom), and the most bits
// its operands may hold for it to be brief, run here, deaf, where no helper
// thread fits beside it. A product of 2^27 bits takes under half a second,
// an exact quotient or a divisibility test up to about one (the elimination
// of a 3x3 of 8·10^6-bit quotients makes them at 1.2·10^8 bits). The gcds of
// a series' coefficients, which share powers of its point, take a few
// tenths of a second at 2.2·10^7 bits; unrelated numbers of 2.4·10^7 bits
// (the least common multiples of that elimination) take 1.2 s, of 2^25 bits
// up to 3 s, two of 10^8 bits half a minute or more: past 2^25 bits a gcd is
// not brief.
struct LargeOperationKind {
  double room;
  uint64_t deaf_bits;
};
inline constexpr LargeOperationKind kProductKind{kProductRoom, uint64_t(128) * kLargeOperandBits};
inline constexpr LargeOperationKind kGcdKind{kGcdRoom, uint64_t(32) * kLargeOperandBits};

// A large operation: an abandoned one still running is waited for first
// (polling), so the room read counts what it held, then the room decides
// (place_for_large_operation: GMP's few large allocations) and the
// operation is made a polled_call, or run here after a poll. Its operands'
// copies are made before, so the room counts them in either place.
template <class Operation>
auto large_operation(Budget* budget, uint64_t operand_bits, LargeOperationKind kind, const char* what,
                     Operation operation) {
  await_helper(budget);
  const double bytes = kind.room * static_cast<double>(operand_bits) / 8.0;
  if (place_for_large_operation({bytes, bytes, operand_bits <= kind.deaf_bits, HelperAllocations::Few}, what) ==
      LargeOperationPlace::Here) {
    poll(budget);
    return operation();
  }
  return polled_call(budget, operand_bits, std::move(operation));
}

struct PolledIntegerRing : IntegerRing {
  explicit PolledIntegerRing(Budget* budget_) noexcept : budget(budget_) {}

  Budget* budget;

  BigInt mul(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    // A factor of 0 or ±1 makes a copy, not a product: no helper, no
    // scratch (rows of integers are cleared by 1).
    if (bits <= kLargeOperandBits || is_unit_or_zero(a) || is_unit_or_zero(b)) return a * b;
    return large_operation(budget, bits, kProductKind, "a product of integers", [a, b] { return a * b; });
  }
  // a / b for b dividing a.
  BigInt divexact(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    // The first step of a fraction-free elimination divides by 1.
    if (bits <= kLargeOperandBits || is_unit_or_zero(b)) return BigInt::divexact(a, b);
    return large_operation(budget, bits, kProductKind, "an exact quotient of integers",
                           [a, b] { return BigInt::divexact(a, b); });
  }
  // Whether b (nonzero) divides a: a division's work.
  bool divisible(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return a.divisible_by(b);
    return large_operation(budget, bits, kProductKind, "a divisibility test of integers",
                           [a, b] { return a.divisible_by(b); });
  }
  BigInt lcm(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return BigInt::lcm(a, b);
    return large_operation(budget, bits, kGcdKind, "a least common multiple of integers",
                           [a, b] { return BigInt::lcm(a, b); });
  }
  // num / den in lowest terms (den nonzero): the gcd is the costly part.
  BigRat fraction(const BigInt& num, const BigInt& den) const {
    const uint64_t bits = num.bit_length() + den.bit_length();
    if (bits <= kLargeOperandBits) return BigRat(num, den);
    return large_operation(budget, bits, kGcdKind, "a fraction in lowest terms",
                           [num, den] { return BigRat(num, den); });
  }

 private:
  static bool is_unit_or_zero(const BigInt& a) { return mpz_cmpabs_ui(a.get(), 1) <= 0; }
};

static_assert(IntegralDomain<PolledIntegerRing>);

struct PolledRationalField : RationalField {
  explicit PolledRationalField(Budget* budget_) noexcept : budget(budget_) {}

  Budget* budget;

  BigRat add(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a + b;
    return large_operation(budget, bits, kGcdKind, "a sum of fractions", [a, b] { return a + b; });
  }
  void add_to(BigRat& r, const BigRat& a) const {
    if (size_bits(r) + size_bits(a) <= kLargeOperandBits) {
      r += a;
      return;
    }
    r = add(r, a);
  }
  BigRat sub(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a - b;
    return large_operation(budget, bits, kGcdKind, "a difference of fractions", [a, b] { return a - b; });
  }
  BigRat mul(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a * b;
    return large_operation(budget, bits, kGcdKind, "a product of fractions", [a, b] { return a * b; });
  }
  // a / b for b nonzero.
  BigRat div(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a / b;
    return large_operation(budget, bits, kGcdKind, "a quotient of fractions", [a, b] { return a / b; });
  }
  // r −= a·b, the step of Gauss–Jordan elimination (FieldRows): in place
  // on small operands, else the product and the difference each polled.
  void sub_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    if (size_bits(r) + size_bits(a) + size_bits(b) <= kLargeOperandBits) {
      RationalField::sub_product(r, a, b, scratch);
      return;
    }
    r = sub(r, mul(a, b));
  }
  // r += a·b, the same way.
  void add_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    if (size_bits(r) + size_bits(a) + size_bits(b) <= kLargeOperandBits) {
      RationalField::add_product(r, a, b, scratch);
      return;
    }
    r = add(r, mul(a, b));
  }
};

static_assert(Field<PolledRationalField>);

}  // namespace quorvane
