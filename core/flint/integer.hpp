// The owning handle of a FLINT integer, and the two crossings between the
// system's BigInt and FLINT's fmpz.
//
// Contract: a FlintInteger owns exactly one initialised fmpz (through the
// owner template, core/flint/owner.hpp); the destructor clears it, a move is
// init-plus-swap (noexcept, leaving the source zero), a copy is a deep copy.
// The raw fmpz is reachable only through get() and get_mutable() for an
// immediate FLINT call. Integers cross between GMP and
// FLINT by limbs (fmpz_from_integer, integer_from_fmpz), never through text.
// Division by zero is refused with a ContractViolation before FLINT sees it.
#pragma once

#include <flint/fmpz.h>

#include <cstdint>
#include <string>

#include "core/base/bignum.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

// FLINT's integer primitives, for the owner template.
struct FmpzOps {
  using Raw = fmpz;
  QUORVANE_FLINT_VALUE(fmpz)
  QUORVANE_FLINT_ARITHMETIC(fmpz, add)
  QUORVANE_FLINT_ARITHMETIC(fmpz, sub)
  QUORVANE_FLINT_ARITHMETIC(fmpz, mul)
  static void neg(Raw* r, const Raw* a) noexcept { fmpz_neg(r, a); }
};

class FlintInteger : public FlintOwner<FlintInteger, FmpzOps> {
 public:
  FlintInteger() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;

  static FlintInteger from_i64(int64_t value);
  // Meaningful only when the value fits in 64 bits (fits_i64()).
  int64_t to_i64() const noexcept { return fmpz_get_si(v_); }
  bool fits_i64() const noexcept { return fmpz_fits_si(v_) != 0; }
  bool is_zero() const noexcept { return fmpz_is_zero(v_) != 0; }
  int sign() const noexcept { return fmpz_sgn(v_); }

  static FlintInteger gcd(const FlintInteger& a, const FlintInteger& b);
  static FlintInteger pow(const FlintInteger& base, uint64_t exponent);

  // --- in place, for hot loops: no temporaries, the receiver is the result ----
  void set(const FlintInteger& a) { fmpz_set(v_, a.v_); }
  void swap(FlintInteger& other) noexcept { fmpz_swap(v_, other.v_); }
  void set_si(int64_t a) { fmpz_set_si(v_, a); }
  void neg_assign() { fmpz_neg(v_, v_); }
  // add_assign, mul_assign and set_mul take one machine operation when the
  // operands and the result are word-sized (the common case of a sparse
  // reduction), FLINT's call otherwise.
  void add_assign(const FlintInteger& a) {
    if (!COEFF_IS_MPZ(*v_) && !COEFF_IS_MPZ(*a.v_)) {
      const slong s = *v_ + *a.v_;  // |s| < 2^63: no overflow
      if (s >= COEFF_MIN && s <= COEFF_MAX) {
        *v_ = s;
        return;
      }
    }
    fmpz_add(v_, v_, a.v_);
  }
  void mul_assign(const FlintInteger& a) { set_mul(*this, a); }
  void set_mul(const FlintInteger& a, const FlintInteger& b) {
    if (!COEFF_IS_MPZ(*v_) && !COEFF_IS_MPZ(*a.v_) && !COEFF_IS_MPZ(*b.v_)) {
      const __int128 product = static_cast<__int128>(*a.v_) * *b.v_;
      if (product >= COEFF_MIN && product <= COEFF_MAX) {
        *v_ = static_cast<slong>(product);
        return;
      }
    }
    fmpz_mul(v_, a.v_, b.v_);
  }
  // this += a * b and this -= a * b.
  void add_mul(const FlintInteger& a, const FlintInteger& b) { fmpz_addmul(v_, a.v_, b.v_); }
  void sub_mul(const FlintInteger& a, const FlintInteger& b) { fmpz_submul(v_, a.v_, b.v_); }
  void set_gcd(const FlintInteger& a, const FlintInteger& b) { fmpz_gcd(v_, a.v_, b.v_); }
  // this / d where d divides this exactly (the caller's guarantee; FLINT
  // returns garbage otherwise); d = 0 is a ContractViolation.
  void divexact_assign(const FlintInteger& d);
  void set_divexact(const FlintInteger& a, const FlintInteger& d);
  // this ← this / d truncated, rem ← the remainder (one division for a
  // divisibility test that keeps the quotient); d = 0 is a ContractViolation.
  void tdiv_qr_assign(const FlintInteger& d, FlintInteger& rem);
  bool is_one() const noexcept { return fmpz_is_one(v_) != 0; }
  bool is_pm1() const noexcept { return fmpz_is_pm1(v_) != 0; }
  // this ← the residue modulo m·p that is this modulo m and r modulo p, in
  // [0, m·p): one step of a Chinese remainder lift. m ≥ 1 and the prime p
  // coprime to it; this in [0, m), r < p.
  void crt_assign(const FlintInteger& m, uint64_t r, uint64_t p);
  // Bits of the absolute value (0 for zero).
  size_t bits() const noexcept { return fmpz_bits(v_); }

  // Decimal text; "<err>" when FLINT gives none, "<utf8-err>" for bytes that
  // are not UTF-8.
  std::string to_string() const;
  // "FlintInteger(" + text + ")".
  std::string debug_string() const;

  // Truncating division and its remainder (sign of the dividend); a zero
  // divisor is a ContractViolation "FlintInteger: division by zero". (+, -, *,
  // unary - and == come with the owner, consuming forms included.)
  friend FlintInteger operator/(const FlintInteger& a, const FlintInteger& b);
  friend FlintInteger operator%(const FlintInteger& a, const FlintInteger& b);
};

// The fraction num/den ≡ a modulo m with |num| and 0 < den at most
// sqrt(m/2), when one exists (rational reconstruction; unique then); false
// otherwise. a in [0, m).
bool reconstruct_fraction(const FlintInteger& a, const FlintInteger& m, FlintInteger& num, FlintInteger& den);

// A new FlintInteger with the value of `value`.
FlintInteger fmpz_from_integer(const BigInt& value);
// A new BigInt with the value of `value`.
BigInt integer_from_fmpz(const fmpz* value);
inline BigInt integer_from_fmpz(const FlintInteger& value) { return integer_from_fmpz(value.get()); }

}  // namespace quorvane
