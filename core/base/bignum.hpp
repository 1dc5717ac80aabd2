// Owning wrappers of GMP integers and rationals and of MPFR floats.
//
// Contract: each object owns exactly one initialised library value; the
// destructor clears it, a move is init-plus-swap (noexcept, leaving the source a
// valid value), a copy is a deep copy. No raw handle escapes except through
// get()/get_mutable() for immediate library calls by the owners of FLINT and
// ball values; algorithms use the operators below. Compound operators work in
// place and return the object. MPFR values always carry their own precision;
// every operation rounds to nearest unless it takes a Round. Preconditions GMP
// or MPFR would abort on (a zero divisor, a precision out of range) are
// ContractViolations here.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  bool is_even() const noexcept { return mpz_even_p(v_) != 0; }
  bool fits_i64() const noexcept;
  int64_t to_i64() const noexcept;  // caller checks fits_i64()
  bool fits_u64() const noexcept { return mpz_sgn(v_) >= 0 && mpz_sizeinbase(v_, 2) <= 64; }
  uint64_t to_u64() const noexcept { return mpz_getlimbn(v_, 0); }  // caller checks fits_u64()
  // Truncated toward zero, as GMP converts (beyond the double range: ±inf is
  // not reached; use to_double_2exp or a BigFloat).
  double to_double() const noexcept { return mpz_get_d(v_); }
  // log2 |value|, close enough for size estimates; −inf for zero.
  double log2_abs() const noexcept;
  // Digits in `base` (2..36 lower-case, -2..-36 upper-case, 37..62); any other
  // base is a ContractViolation.
  std::string to_string(int base = 10) const;
  // The same digits written into `scratch` (grown as needed, reused between
  // calls); the view lasts until `scratch` changes.
  std::string_view write_digits(std::vector<char>& scratch, int base = 10) const;
  size_t bit_length() const noexcept { return mpz_sizeinbase(v_, 2); }
  // The magnitude's limbs, least significant first; empty for zero.
  std::span<const mp_limb_t> limbs() const noexcept { return {mpz_limbs_read(v_), mpz_size(v_)}; }

  BigInt& operator+=(const BigInt& b) noexcept {
    mpz_add(v_, v_, b.v_);
    return *this;
  }
  BigInt& operator-=(const BigInt& b) noexcept {
    mpz_sub(v_, v_, b.v_);
    return *this;
  }
  BigInt& operator*=(const BigInt& b) noexcept {
    mpz_mul(v_, v_, b.v_);
    return *this;
  }
  BigInt& negate() noexcept {
    mpz_neg(v_, v_);
    return *this;
  }
  friend BigInt operator+(BigInt a, const BigInt& b) noexcept { return std::move(a += b); }
  friend BigInt operator-(BigInt a, const BigInt& b) noexcept { return std::move(a -= b); }
  friend BigInt operator*(BigInt a, const BigInt& b) noexcept { return std::move(a *= b); }
  friend BigInt operator-(BigInt a) noexcept { return std::move(a.negate()); }
  BigInt abs() const;
  // base^exponent; the caller bounds the result's size first.
  static BigInt pow(const BigInt& base, uint64_t exponent);
  // The binomial coefficient C(n, k); the assign form reuses this value's storage.
  BigInt& assign_binomial(uint64_t n, uint64_t k) noexcept {
    mpz_bin_uiui(v_, static_cast<unsigned long>(n), static_cast<unsigned long>(k));
    return *this;
  }
  static BigInt binomial(uint64_t n, uint64_t k) {
    BigInt r;
    return std::move(r.assign_binomial(n, k));
  }
  // The least common multiple, non-negative.
  static BigInt lcm(const BigInt& a, const BigInt& b);
  // The greatest common divisor, non-negative (0 only for gcd(0, 0)).
  static BigInt gcd(const BigInt& a, const BigInt& b);
  // g = gcd(a, b) ≥ 0 with s·a + t·b = g, the cofactors GMP picks (the least
  // ones: |s| < |b|/(2g), |t| < |a|/(2g) unless one operand divides the other).
  struct Gcdext;
  static Gcdext gcdext(const BigInt& a, const BigInt& b);
  // a / b where b divides a; a zero b is a ContractViolation "division by zero".
  static BigInt divexact(const BigInt& a, const BigInt& b);

  // Modular arithmetic (the Chinese remainder theorem, rational
  // reconstruction, discrete logarithms). A zero modulus or divisor is a
  // ContractViolation "division by zero".
  BigInt& operator*=(uint64_t b) noexcept {
    mpz_mul_ui(v_, v_, b);
    return *this;
  }
  // this += a * b.
  BigInt& add_mul(const BigInt& a, uint64_t b) noexcept {
    mpz_addmul_ui(v_, a.v_, b);
    return *this;
  }
  // this -= a * b, in place (the extended Euclidean step).
  BigInt& sub_mul(const BigInt& a, const BigInt& b) noexcept {
    mpz_submul(v_, a.v_, b.v_);
    return *this;
  }
  // this += a * b (dot products, fraction-free elimination).
  BigInt& add_mul(const BigInt& a, const BigInt& b) noexcept {
    mpz_addmul(v_, a.v_, b.v_);
    return *this;
  }
  // this = a * b, reusing this value's storage.
  BigInt& assign_product(const BigInt& a, const BigInt& b) noexcept {
    mpz_mul(v_, a.v_, b.v_);
    return *this;
  }
  // this /= d where d divides this; a zero d is a ContractViolation.
  BigInt& divexact_by(const BigInt& d);
  // Divides out every factor p and returns their number: one pass of about
  // the number's size, where dividing them out one at a time is quadratic.
  // p ≤ 1 is a ContractViolation.
  uint64_t remove_factor(const BigInt& p);
  // this *= 2^k.
  BigInt& mul_2exp(uint64_t k) noexcept {
    mpz_mul_2exp(v_, v_, static_cast<mp_bitcnt_t>(k));
    return *this;
  }
  void swap(BigInt& other) noexcept { mpz_swap(v_, other.v_); }
  // The sign of |a| - |b|.
  static int compare_abs(const BigInt& a, const BigInt& b) noexcept {
    const int c = mpz_cmpabs(a.v_, b.v_);
    return (c > 0) - (c < 0);
  }
  // The value modulo m, in [0, m).
  uint64_t mod_u64(uint64_t m) const;
  // The value replaced by its residue modulo m, in [0, |m|).
  BigInt& reduce_mod(const BigInt& m);
  // a / b rounded toward zero.
  static BigInt tdiv(const BigInt& a, const BigInt& b);
  // a / b rounded toward minus infinity.
  static BigInt fdiv(const BigInt& a, const BigInt& b);
  // True when d divides this value (0 divides only 0).
  bool divisible_by(const BigInt& d) const noexcept { return mpz_divisible_p(v_, d.v_) != 0; }
  // floor(sqrt(a)); a negative a is a ContractViolation.
  static BigInt isqrt(const BigInt& a);
  // sqrt(a) when a is a perfect square (0 included), absent otherwise (and
  // for a negative a). Most non-squares are refused by residues, unrooted.
  static std::optional<BigInt> exact_sqrt(const BigInt& a);
  // The inverse of a modulo a positive m, in [0, m); absent when a and m share
  // a factor (0 when m = 1). m <= 0 is a ContractViolation.
  static std::optional<BigInt> invert_mod(const BigInt& a, const BigInt& m);
  // base^e mod m in [0, m); e >= 0 and m > 0, else a ContractViolation.
  static BigInt pow_mod(const BigInt& base, const BigInt& e, const BigInt& m);

  friend bool operator==(const BigInt& a, const BigInt& b) noexcept { return mpz_cmp(a.v_, b.v_) == 0; }
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
    return mpz_cmp(a.v_, b.v_) <=> 0;
  }
  friend bool operator==(const BigInt& a, int64_t b) noexcept { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const BigInt& a, int64_t b) noexcept { return compare(a, b) <=> 0; }

 private:
  static int compare(const BigInt& a, int64_t b) noexcept {
    static_assert(sizeof(long) == sizeof(int64_t), "GMP's long stands for int64_t");
    return mpz_cmp_si(a.v_, static_cast<long>(b));
  }

  mpz_t v_;
};

struct BigInt::Gcdext {
  BigInt g;
  BigInt s;
  BigInt t;
};

class BigRat {
 public:
  BigRat() noexcept { mpq_init(v_); }
  // Takes numerator and denominator as given and canonicalises; a zero
  // denominator is a ContractViolation "division by zero" (GMP would abort).
  BigRat(const BigInt& num, const BigInt& den);
  // The integer n as n/1.
  explicit BigRat(const BigInt& integer) {
    mpq_init(v_);
    mpq_set_z(v_, integer.get());
  }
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
  bool is_integer() const noexcept { return mpz_cmp_ui(mpq_denref(v_), 1) == 0; }
  // "n" for an integer, else "n/d" (lowest terms, the sign on n), base 10.
  std::string to_string() const;
  int sign() const noexcept { return mpq_sgn(v_); }
  double to_double() const noexcept { return mpq_get_d(v_); }
  // Numerator and denominator each truncated to a double, as BigInt::to_double.
  // The numerator (denominator) modulo m, in [0, m); m = 0 is a
  // ContractViolation.
  uint64_t numerator_mod_u64(uint64_t m) const;
  uint64_t denominator_mod_u64(uint64_t m) const;
  double numerator_to_double() const noexcept { return mpz_get_d(mpq_numref(v_)); }
  double denominator_to_double() const noexcept { return mpz_get_d(mpq_denref(v_)); }
  size_t numerator_bits() const noexcept { return mpz_sizeinbase(mpq_numref(v_), 2); }
  size_t denominator_bits() const noexcept { return mpz_sizeinbase(mpq_denref(v_), 2); }
  // log2 of |numerator| and of the denominator, as BigInt::log2_abs.
  double numerator_log2_abs() const noexcept;
  double denominator_log2() const noexcept;
  // The numerator's and the denominator's limbs, as BigInt::limbs.
  std::span<const mp_limb_t> numerator_limbs() const noexcept {
    return {mpz_limbs_read(mpq_numref(v_)), mpz_size(mpq_numref(v_))};
  }
  std::span<const mp_limb_t> denominator_limbs() const noexcept {
    return {mpz_limbs_read(mpq_denref(v_)), mpz_size(mpq_denref(v_))};
  }
  // Digits of the numerator (with its sign) and of the denominator, as
  // BigInt::write_digits.
  std::string_view write_numerator(std::vector<char>& scratch, int base = 10) const;
  std::string_view write_denominator(std::vector<char>& scratch, int base = 10) const;

  BigRat& operator+=(const BigRat& b) noexcept {
    mpq_add(v_, v_, b.v_);
    return *this;
  }
  BigRat& operator-=(const BigRat& b) noexcept {
    mpq_sub(v_, v_, b.v_);
    return *this;
  }
  BigRat abs() const;
  BigRat& operator+=(const BigInt& k) noexcept {
    // n/d + k = (n + k·d)/d, still in lowest terms.
    mpz_addmul(mpq_numref(v_), mpq_denref(v_), k.get());
    return *this;
  }
  BigRat& operator*=(const BigRat& b) noexcept {
    mpq_mul(v_, v_, b.v_);
    return *this;
  }
  BigRat& operator*=(const BigInt& k);
  // *this = a · b, reusing this value's storage.
  BigRat& assign_product(const BigRat& a, const BigRat& b) noexcept {
    mpq_mul(v_, a.v_, b.v_);
    return *this;
  }
  // *this = base^exponent, reusing this value's storage; the caller bounds the
  // result's size first.
  BigRat& assign_pow(const BigRat& base, uint64_t exponent);
  static BigRat pow(const BigRat& base, uint64_t exponent) {
    BigRat r;
    r.assign_pow(base, exponent);
    return r;
  }

  // Field operations. A zero divisor or a zero inverted is a ContractViolation
  // "division by zero" (GMP would abort).
  static BigRat from_i64(int64_t n) { return BigRat(BigInt(n)); }
  // The exact value of a finite double (every double is a dyadic rational);
  // an infinity or NaN is a ContractViolation "not a finite double" (GMP
  // would abort).
  static BigRat from_double(double x);
  bool is_one() const noexcept { return mpq_cmp_ui(v_, 1, 1) == 0; }
  BigRat& negate() noexcept {
    mpq_neg(v_, v_);
    return *this;
  }
  BigRat& invert();
  BigRat& operator/=(const BigRat& b);
  // *this -= a · b and *this += a · b; `scratch` holds the product, so a
  // loop that passes one scratch value allocates nothing once it has grown.
  BigRat& sub_product(const BigRat& a, const BigRat& b, BigRat& scratch) noexcept {
    mpq_mul(scratch.v_, a.v_, b.v_);
    mpq_sub(v_, v_, scratch.v_);
    return *this;
  }
  BigRat& add_product(const BigRat& a, const BigRat& b, BigRat& scratch) noexcept {
    mpq_mul(scratch.v_, a.v_, b.v_);
    mpq_add(v_, v_, scratch.v_);
    return *this;
  }
  friend BigRat operator+(BigRat a, const BigRat& b) noexcept { return std::move(a += b); }
  friend BigRat operator-(BigRat a, const BigRat& b) noexcept { return std::move(a -= b); }
  friend BigRat operator*(BigRat a, const BigRat& b) noexcept { return std::move(a *= b); }
  friend BigRat operator/(BigRat a, const BigRat& b) { return std::move(a /= b); }
  friend BigRat operator-(BigRat a) noexcept { return std::move(a.negate()); }

  friend bool operator==(const BigRat& a, const BigRat& b) noexcept { return mpq_equal(a.v_, b.v_) != 0; }
  friend std::strong_ordering operator<=>(const BigRat& a, const BigRat& b) noexcept {
    return mpq_cmp(a.v_, b.v_) <=> 0;
  }
  friend bool operator==(const BigRat& a, const BigInt& b) noexcept { return mpq_cmp_z(a.v_, b.get()) == 0; }
  friend std::strong_ordering operator<=>(const BigRat& a, const BigInt& b) noexcept {
    return mpq_cmp_z(a.v_, b.get()) <=> 0;
  }
  friend bool operator==(const BigRat& a, int64_t b) noexcept {
    return mpq_cmp_si(a.v_, static_cast<long>(b), 1) == 0;
  }

 private:
  mpq_t v_;
};

// Rounding directions of the float operations that take one.
enum class Round : uint8_t { Nearest, Down, Up, TowardZero };

// Returns `prec` when MPFR can hold it, else throws ContractViolation
// "precision out of range" (MPFR itself would abort the process).
mpfr_prec_t checked_precision(mpfr_prec_t prec);

// The leading decimal digits of |z|, at most `count` of them, read from its top
// bits alone: a number of 10^8 digits costs what its first digits do. A digit
// that a carry from the unread bits could still change is left off, so the
// text is always a prefix of the full digits (shorter than `count`, even
// empty, at a run of nines or past MPFR's exponent range).
std::string leading_decimal_digits(mpz_srcptr z, size_t count);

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

  // The value of an integer, a rational or a decimal text at `prec`, rounded
  // in `round`.
  static BigFloat from_integer(const BigInt& value, mpfr_prec_t prec, Round round = Round::Nearest);
  static BigFloat from_rational(const BigRat& value, mpfr_prec_t prec, Round round = Round::Nearest);

  mpfr_srcptr get() const noexcept { return v_; }
  mpfr_ptr get_mutable() noexcept { return v_; }
  mpfr_prec_t precision() const noexcept { return mpfr_get_prec(v_); }

  bool is_nan() const noexcept { return mpfr_nan_p(v_) != 0; }
  bool is_inf() const noexcept { return mpfr_inf_p(v_) != 0; }
  bool is_zero() const noexcept { return mpfr_zero_p(v_) != 0; }
  bool is_finite() const noexcept { return mpfr_number_p(v_) != 0; }
  bool sign_bit() const noexcept { return mpfr_signbit(v_) != 0; }
  // -1, 0 or 1; NaN is 0.
  int sign() const noexcept { return is_nan() ? 0 : mpfr_sgn(v_); }
  double to_double() const noexcept { return mpfr_get_d(v_, MPFR_RNDN); }
  // The exact value of a finite float; a NaN or an infinity is a
  // ContractViolation.
  BigRat to_rational() const;

  // Sets the value from `text` in `base` (2..62) at this float's precision,
  // rounded to nearest, by MPFR's reader: white space, a sign, digits with one
  // optional point, an optional exponent ("e" or "@"; "p" in bases 2 and 16),
  // "@inf@" and "@nan@" in any case. False (the value then unspecified) unless
  // the number takes the whole text but for trailing white space, or for a
  // NUL byte in it. (A std::string, since MPFR reads NUL-terminated text.)
  bool set_from_text(const std::string& text, int base);
  // Rounds to `prec` bits in `round`, changing the precision.
  void round_to(mpfr_prec_t prec, Round round);
  // *this becomes b, rounded in `round`, when b is larger (smaller); NaN is
  // neither, and equal values (+0 and −0) keep *this.
  void max_assign(const BigFloat& b, Round round);
  void min_assign(const BigFloat& b, Round round);

  // The same number with the same precision, the same sign of zero, or both
  // NaN: the identity of Float nodes.
  static bool identical(const BigFloat& a, const BigFloat& b) noexcept;
  // The binary exponent e of a regular value (0.5 ≤ |x|·2^−e < 1).
  long exponent() const noexcept { return static_cast<long>(mpfr_get_exp(v_)); }
  // The significand's limbs of a regular value (trailing bits zero).
  std::span<const mp_limb_t> limbs() const noexcept {
    return {v_->_mpfr_d, (static_cast<size_t>(precision()) + mp_bits_per_limb - 1) / mp_bits_per_limb};
  }
  // mpfr_get_str's significand digits in `base` for a regular value: the
  // fewest that read back exactly (MPFR's digit count 0); the sign first when
  // negative; the decimal exponent E of 0.d1d2... × base^E in `exponent`.
  // The view lasts until `scratch` changes.
  std::string_view write_digits(std::vector<char>& scratch, int base, long& exponent) const;

  // Float arithmetic at this float's precision, rounded to nearest.
  // this = b (b's precision may differ).
  BigFloat& assign(const BigFloat& b) noexcept {
    mpfr_set(v_, b.v_, MPFR_RNDN);
    return *this;
  }
  BigFloat& assign(uint64_t b) noexcept {
    mpfr_set_ui(v_, static_cast<unsigned long>(b), MPFR_RNDN);
    return *this;
  }
  BigFloat& operator/=(const BigFloat& b) noexcept {
    mpfr_div(v_, v_, b.v_, MPFR_RNDN);
    return *this;
  }
  // this += k * b, the product rounded before the sum.
  BigFloat& add_product(const BigInt& k, const BigFloat& b, BigFloat& scratch) noexcept {
    mpfr_set_z(scratch.v_, k.get(), MPFR_RNDN);
    mpfr_mul(scratch.v_, scratch.v_, b.v_, MPFR_RNDN);
    mpfr_add(v_, v_, scratch.v_, MPFR_RNDN);
    return *this;
  }
  // this = b * 2^k.
  BigFloat& assign_mul_2exp(const BigFloat& b, long k) noexcept {
    mpfr_mul_2si(v_, b.v_, k, MPFR_RNDN);
    return *this;
  }
  BigFloat& make_abs() noexcept {
    mpfr_abs(v_, v_, MPFR_RNDN);
    return *this;
  }
  // The nearest integer, ties to even; a NaN or an infinity is a
  // ContractViolation.
  BigInt to_integer_nearest() const;
  // The nearest integer, ties away from zero; as to_integer_nearest.
  BigInt to_integer_round_half_away() const;
  // The sign of |a| - |b|; a NaN on either side gives 0.
  static int compare_abs(const BigFloat& a, const BigFloat& b) noexcept {
    const int c = mpfr_cmpabs(a.v_, b.v_);
    return (c > 0) - (c < 0);
  }
  // Gamma at this float's precision, correctly rounded to nearest.
  BigFloat& assign_gamma() noexcept {
    mpfr_gamma(v_, v_, MPFR_RNDN);
    return *this;
  }

  // Ordered comparisons; each is false when a NaN takes part.
  friend bool operator<(const BigFloat& a, const BigFloat& b) noexcept { return mpfr_less_p(a.v_, b.v_) != 0; }
  friend bool operator<=(const BigFloat& a, const BigFloat& b) noexcept {
    return mpfr_lessequal_p(a.v_, b.v_) != 0;
  }
  friend bool operator>(const BigFloat& a, const BigFloat& b) noexcept { return mpfr_greater_p(a.v_, b.v_) != 0; }
  friend bool operator>=(const BigFloat& a, const BigFloat& b) noexcept {
    return mpfr_greaterequal_p(a.v_, b.v_) != 0;
  }
  // Numeric equality (so +0 equals −0); false for NaN.
  static bool equal_value(const BigFloat& a, const BigFloat& b) noexcept { return mpfr_equal_p(a.v_, b.v_) != 0; }
  // The sign of a − b, exactly, for a float that is not NaN.
  static int compare(const BigFloat& a, const BigFloat& b) noexcept;
  static int compare(const BigFloat& a, const BigInt& b) noexcept;
  static int compare(const BigFloat& a, const BigRat& b) noexcept;

  // Decimal text with the digit count MPFR picks for the precision
  // (1 + ceil(p log10 2)): positional when the decimal exponent allows it,
  // else d.ddd e±E. Specials are "0", "-0", "inf", "-inf", "NaN", "-NaN".
  std::string to_decimal_string() const;

 private:
  mpfr_t v_;
};

}  // namespace quorvane
