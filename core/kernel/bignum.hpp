// Owning wrappers of GMP integers and rationals and of MPFR floats.
//
// Contract: each object owns exactly one initialised library value; the
// destructor clears it, a move is init-plus-swap (noexcept, leaving the source a
// valid value), a copy is a deep copy. No raw handle escapes except through
// get()/get_mutable() for immediate library calls. MPFR values always carry
// their own precision; every operation here rounds to nearest.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>

namespace quorvane {

// to_i64 and the limb-level hashing read one 64-bit limb per word.
static_assert(GMP_LIMB_BITS == 64, "64-bit GMP limbs are assumed");

class BigInt {
 public:
  BigInt() noexcept { mpz_init(v_); }
  explicit BigInt(int64_t value);
  BigInt(const BigInt& other) { mpz_init_set(v_, other.v_); }
  BigInt(BigInt&& other) noexcept {
    mpz_init(v_);
    mpz_swap(v_, other.v_);
  }
  BigInt& operator=(const BigInt& other) {
    if (this != &other) mpz_set(v_, other.v_);
    return *this;
  }
  BigInt& operator=(BigInt&& other) noexcept {
    mpz_swap(v_, other.v_);
    return *this;
  }
  ~BigInt() { mpz_clear(v_); }

  // Parses an optionally signed integer in `base` (2..62); absent on bad text
  // or a base outside that range.
  static std::optional<BigInt> from_string(std::string_view text, int base = 10);
  static BigInt from_u64(uint64_t value);

  mpz_srcptr get() const noexcept { return v_; }
  mpz_ptr get_mutable() noexcept { return v_; }

  int sign() const noexcept { return mpz_sgn(v_); }
  bool is_zero() const noexcept { return mpz_sgn(v_) == 0; }
  bool fits_i64() const noexcept;
  int64_t to_i64() const noexcept;  // caller checks fits_i64()
  double to_double() const noexcept { return mpz_get_d(v_); }
  // Digits in `base` (2..36 lower-case, -2..-36 upper-case, 37..62); any other
  // base is a ContractViolation.
  std::string to_string(int base = 10) const;
  size_t bit_length() const noexcept { return mpz_sizeinbase(v_, 2); }

  friend bool operator==(const BigInt& a, const BigInt& b) noexcept { return mpz_cmp(a.v_, b.v_) == 0; }
  friend bool operator<(const BigInt& a, const BigInt& b) noexcept { return mpz_cmp(a.v_, b.v_) < 0; }

 private:
  mpz_t v_;
};

class BigRat {
 public:
  BigRat() noexcept { mpq_init(v_); }
  // Takes numerator and denominator as given and canonicalises; a zero
  // denominator is a ContractViolation "division by zero" (GMP would abort).
  BigRat(const BigInt& num, const BigInt& den);
  BigRat(const BigRat& other) {
    mpq_init(v_);
    mpq_set(v_, other.v_);
  }
  BigRat(BigRat&& other) noexcept {
    mpq_init(v_);
    mpq_swap(v_, other.v_);
  }
  BigRat& operator=(const BigRat& other) {
    if (this != &other) mpq_set(v_, other.v_);
    return *this;
  }
  BigRat& operator=(BigRat&& other) noexcept {
    mpq_swap(v_, other.v_);
    return *this;
  }
  ~BigRat() { mpq_clear(v_); }

  mpq_srcptr get() const noexcept { return v_; }
  mpq_ptr get_mutable() noexcept { return v_; }

  BigInt numerator() const;
  BigInt denominator() const;
  bool is_zero() const noexcept { return mpq_sgn(v_) == 0; }
  int sign() const noexcept { return mpq_sgn(v_); }
  double to_double() const noexcept { return mpq_get_d(v_); }

  friend bool operator==(const BigRat& a, const BigRat& b) noexcept { return mpq_equal(a.v_, b.v_) != 0; }

 private:
  mpq_t v_;
};

// Returns `prec` when MPFR can hold it, else throws ContractViolation
// "precision out of range" (MPFR itself would abort the process).
mpfr_prec_t checked_precision(mpfr_prec_t prec);

// A binary float of fixed precision. Callers validate user precisions with
// their own messages first (ExprPool::float_); the constructors still refuse
// what MPFR cannot represent rather than let it abort.
class BigFloat {
 public:
  explicit BigFloat(mpfr_prec_t prec) { mpfr_init2(v_, checked_precision(prec)); }
  BigFloat(double value, mpfr_prec_t prec) {
    mpfr_init2(v_, checked_precision(prec));
    mpfr_set_d(v_, value, MPFR_RNDN);
  }
  BigFloat(const BigFloat& other) {
    mpfr_init2(v_, mpfr_get_prec(other.v_));
    mpfr_set(v_, other.v_, MPFR_RNDN);
  }
  BigFloat(BigFloat&& other) noexcept {
    mpfr_init2(v_, MPFR_PREC_MIN);
    mpfr_swap(v_, other.v_);
  }
  BigFloat& operator=(const BigFloat& other) {
    if (this != &other) {
      mpfr_set_prec(v_, mpfr_get_prec(other.v_));
      mpfr_set(v_, other.v_, MPFR_RNDN);
    }
    return *this;
  }
  BigFloat& operator=(BigFloat&& other) noexcept {
    mpfr_swap(v_, other.v_);
    return *this;
  }
  ~BigFloat() { mpfr_clear(v_); }

  mpfr_srcptr get() const noexcept { return v_; }
  mpfr_ptr get_mutable() noexcept { return v_; }
  mpfr_prec_t precision() const noexcept { return mpfr_get_prec(v_); }

  bool is_nan() const noexcept { return mpfr_nan_p(v_) != 0; }
  bool is_zero() const noexcept { return mpfr_zero_p(v_) != 0; }
  bool sign_bit() const noexcept { return mpfr_signbit(v_) != 0; }
  double to_double() const noexcept { return mpfr_get_d(v_, MPFR_RNDN); }

  // Decimal text with the digit count MPFR picks for the precision
  // (1 + ceil(p log10 2)): positional when the decimal exponent allows it,
  // else d.ddd e±E. Specials are "0", "-0", "inf", "-inf", "NaN", "-NaN".
  std::string to_decimal_string() const;

 private:
  mpfr_t v_;
};

}  // namespace quorvane
