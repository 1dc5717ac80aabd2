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
// memory it takes at once is checked (place_for_large_operation): one
// that does not fit is refused with AllocationRefused (MemoryError), not
// left to GMP, which ends the process; one that fits only without the
// first helper thread's mappings runs here, deaf.
#pragma once

#include <cstdint>
#include <utility>

#include "core/algebra/integer_ring.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/base/memory_room.hpp"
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
// Besides: the helper thread the operation runs on maps its stack and a
// malloc arena of its own (72 MiB of address space), and the stacks must
// still be able to grow: what an exact elimination sets aside per large
// step (fraction_free.hpp).
inline constexpr double kLargeOperationReserve = double(uint64_t(96) << 20);
// Always besides: the main thread's stack must still be able to grow (a
// stack that cannot grow under an address-space limit dies of SIGSEGV,
// which no check catches).
inline constexpr double kStackGrowthReserve = double(uint64_t(1) << 20);

// Where a large operation runs, read from the room left before it.
enum class LargeOperationPlace { Helper, Here };
// On the helper thread where the operation's `bytes` fit with what the
// first helper thread maps (kHelperThreadMappings, until one has run); here,
// deaf as when no thread can be had, where only its own fit (an address
// limit that the first helper's mappings would fill, while the operation
// alone fits as it did before it was heard); refused (AllocationRefused)
// where not even they fit.
inline LargeOperationPlace place_for_large_operation(double bytes, const char* what) {
  const double need = kStackGrowthReserve + bytes;
  const double helper_share = helper_thread_ran() ? 0.0 : kHelperThreadMappings;
  if (static_cast<double>(allocatable_bytes()) >= need + helper_share) return LargeOperationPlace::Helper;
  require_allocatable(need, what, 0.0);
  return LargeOperationPlace::Here;
}

// A large operation: an abandoned one still running is waited for first
// (polling), so the room read counts what it held, then the room is read
// and the operation made a polled_call, or run here after a poll.
template <class Operation>
auto large_operation(Budget* budget, uint64_t operand_bits, double factor, const char* what, Operation operation) {
  await_helper(budget);
  if (place_for_large_operation(factor * static_cast<double>(operand_bits) / 8.0, what) ==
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
    return large_operation(budget, bits, kProductRoom, "a product of integers", [a, b] { return a * b; });
  }
  // a / b for b dividing a.
  BigInt divexact(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    // The first step of a fraction-free elimination divides by 1.
    if (bits <= kLargeOperandBits || is_unit_or_zero(b)) return BigInt::divexact(a, b);
    return large_operation(budget, bits, kProductRoom, "an exact quotient of integers",
                           [a, b] { return BigInt::divexact(a, b); });
  }
  // Whether b (nonzero) divides a: a division's work.
  bool divisible(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return a.divisible_by(b);
    return large_operation(budget, bits, kProductRoom, "a divisibility test of integers",
                           [a, b] { return a.divisible_by(b); });
  }
  BigInt lcm(const BigInt& a, const BigInt& b) const {
    const uint64_t bits = a.bit_length() + b.bit_length();
    if (bits <= kLargeOperandBits) return BigInt::lcm(a, b);
    return large_operation(budget, bits, kGcdRoom, "a least common multiple of integers",
                           [a, b] { return BigInt::lcm(a, b); });
  }
  // num / den in lowest terms (den nonzero): the gcd is the costly part.
  BigRat fraction(const BigInt& num, const BigInt& den) const {
    const uint64_t bits = num.bit_length() + den.bit_length();
    if (bits <= kLargeOperandBits) return BigRat(num, den);
    return large_operation(budget, bits, kGcdRoom, "a fraction in lowest terms",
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
    return large_operation(budget, bits, kGcdRoom, "a sum of fractions", [a, b] { return a + b; });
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
    return large_operation(budget, bits, kGcdRoom, "a difference of fractions", [a, b] { return a - b; });
  }
  BigRat mul(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a * b;
    return large_operation(budget, bits, kGcdRoom, "a product of fractions", [a, b] { return a * b; });
  }
  // a / b for b nonzero.
  BigRat div(const BigRat& a, const BigRat& b) const {
    const uint64_t bits = size_bits(a) + size_bits(b);
    if (bits <= kLargeOperandBits) return a / b;
    return large_operation(budget, bits, kGcdRoom, "a quotient of fractions", [a, b] { return a / b; });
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
