/*
 * Carries out the heavier operations of BigInt, BigRat and BigFloat on top of GMP's integers and
 * fractions and MPFR's floats. Arguments the libraries leave undefined, such as a zero divisor or
 * a precision out of range, go to contract_fail before the library call, while input that may fail
 * in normal use (text, a modular inverse, an exact root) gives an empty optional or false. Integer
 * digits pass through one shared writer into the caller's scratch vector, and the view returned is
 * good until that vector next changes. Fractions stay canonical through each change, because GMP's
 * mpq functions rely on it.
 */
#include "core/base/bignum.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// Strings allocated by GMP/MPFR go straight into an owner that frees them
// with the library's own allocator.
struct GmpStringFree {
  void operator()(char* s) const noexcept {
    void (*free_fn)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    // GMP's deallocator wants the size of the block, and a string GMP allocated itself occupies
    // exactly its length plus the NUL.
    free_fn(s, std::char_traits<char>::length(s) + 1);
  }
};
struct MpfrStringFree {
  void operator()(char* s) const noexcept { mpfr_free_str(s); }
};

// Nearest leaves the switch and takes the final return; MPFR_RNDN settles ties to the even
// significand.
mpfr_rnd_t rounding_mode(Round round) noexcept {
  switch (round) {
    case Round::Down: return MPFR_RNDD;
    case Round::Up: return MPFR_RNDU;
    case Round::TowardZero: return MPFR_RNDZ;
    case Round::Nearest: break;
  }
  return MPFR_RNDN;
}

// GMP's range of output bases: a negative base asks for upper-case digits, and bases above 36 need
// both cases, so they have no negative form. −1, 0 and 1 are refused.
void check_base(int base) {
  const bool valid = (base >= 2 && base <= 62) || (base >= -36 && base <= -2);
  if (!valid) contract_fail("BigInt: base out of range");
}

// Digits of z into scratch, sized by GMP's bound (sign and NUL included).
std::string_view write_mpz_digits(mpz_srcptr z, std::vector<char>& scratch, int base) {
  check_base(base);
  // Most integers a printer meets fit a word: no GMP conversion for them.
  if (base == 10 && mpz_fits_slong_p(z)) {
    // The longest case, −9223372036854775808, takes 20 characters; to_chars writes no NUL, so it
    // is told of 23 bytes and the last stays free for one.
    scratch.resize(24);
    const auto r = std::to_chars(scratch.data(), scratch.data() + 23, mpz_get_si(z));
    *r.ptr = '\0';
    return std::string_view(scratch.data(), static_cast<size_t>(r.ptr - scratch.data()));
  }
  // mpz_sizeinbase ignores the sign and may come out one too large when the base is no power of
  // two, so the final length is read from the NUL, not from this size.
  scratch.resize(mpz_sizeinbase(z, base < 0 ? -base : base) + 2);
  mpz_get_str(scratch.data(), base, z);
  return std::string_view(scratch.data());
}

}  // namespace

BigInt::BigInt(int64_t value) {
  mpz_init(v_);
  if (value >= 0) {
    mpz_set_ui(v_, static_cast<unsigned long>(value));
  } else {
    // The magnitude of INT64_MIN is exact in unsigned arithmetic.
    uint64_t magnitude = uint64_t(0) - static_cast<uint64_t>(value);
    mpz_set_ui(v_, static_cast<unsigned long>(magnitude));
    mpz_neg(v_, v_);
  }
}

BigInt BigInt::from_u64(uint64_t value) {
  BigInt r;
  mpz_set_ui(r.v_, static_cast<unsigned long>(value));
  return r;
}

// Accepts one optional sign and then at least one digit; "-" alone and "--5" are absent. Base 0,
// which makes GMP guess the base from a prefix, is refused.
std::optional<BigInt> BigInt::from_string(std::string_view text, int base) {
  if (text.empty() || base < 2 || base > 62) return std::nullopt;
  std::string buf(text);
  size_t start = (buf[0] == '-' || buf[0] == '+') ? 1 : 0;
  if (start == buf.size()) return std::nullopt;
  // mpz_set_str skips white space, so "1 2" would be read as 12 without this check. Digits too
  // large for the base pass here and are refused by GMP below, as "12" in base 2.
  for (size_t i = start; i < buf.size(); ++i) {
    char c = buf[i];
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return std::nullopt;
  }
  bool negative = buf[0] == '-';
  BigInt r;
  // GMP does not take a leading '+', so the text is handed over after its sign and a '-' is
  // applied afterwards.
  if (mpz_set_str(r.v_, buf.c_str() + start, base) != 0) return std::nullopt;
  if (negative) mpz_neg(r.v_, r.v_);
  return r;
}

// Up to 63 bits of magnitude fit with either sign. With 64 bits only a negative value whose lowest
// set bit is bit 63 fits: its magnitude is then exactly 2^63, with no other bit set.
bool BigInt::fits_i64() const noexcept {
  if (mpz_sizeinbase(v_, 2) <= 63) return true;
  // -2^63 is the single 64-bit value whose magnitude needs 64 bits.
  if (mpz_sgn(v_) < 0 && mpz_sizeinbase(v_, 2) == 64 && mpz_scan1(v_, 0) == 63) return true;
  return false;
}

// Reads the lowest limb alone, so the value must satisfy fits_i64. For −2^63 the magnitude is
// 2^63, its unsigned negation is 2^63 again, and the cast gives INT64_MIN.
int64_t BigInt::to_i64() const noexcept {
  if (mpz_sgn(v_) == 0) return 0;
  uint64_t magnitude = mpz_getlimbn(v_, 0);
  if (mpz_sgn(v_) < 0) return static_cast<int64_t>(uint64_t(0) - magnitude);
  return static_cast<int64_t>(magnitude);
}

std::string BigInt::to_string(int base) const {
  check_base(base);
  // The owner frees GMP's buffer even if building the std::string throws.
  std::unique_ptr<char, GmpStringFree> s(mpz_get_str(nullptr, base, v_));
  return std::string(s.get());
}

namespace {
// Splits z into m · 2^exponent with 1/2 ≤ |m| < 1, so an integer far past the double range still
// has a finite logarithm. For 12, m = 0.75 and exponent = 4, giving −0.415 + 4 ≈ 3.585. Zero gives
// −∞.
double log2_abs_of(mpz_srcptr z) noexcept {
  if (mpz_sgn(z) == 0) return -std::numeric_limits<double>::infinity();
  long exponent = 0;
  const double m = std::fabs(mpz_get_d_2exp(&exponent, z));
  return std::log2(m) + static_cast<double>(exponent);
}
}  // namespace

double BigInt::log2_abs() const noexcept { return log2_abs_of(v_); }
double BigRat::numerator_log2_abs() const noexcept { return log2_abs_of(mpq_numref(v_)); }
double BigRat::denominator_log2() const noexcept { return log2_abs_of(mpq_denref(v_)); }

std::string_view BigInt::write_digits(std::vector<char>& scratch, int base) const {
  return write_mpz_digits(v_, scratch, base);
}

// Up to `count` leading digits of |z|, each one proven. The result is shorter where the bounds do
// not settle a digit, and empty for zero, for a count of 0, or where the bounds disagree on the
// power of ten.
std::string leading_decimal_digits(mpz_srcptr z, size_t count) {
  if (count == 0 || mpz_sgn(z) == 0) return {};
  const size_t bits = mpz_sizeinbase(z, 2);
  // 10 < 2^4: the top 4 bits a digit plus a word of guard decide `count`
  // digits of nearly every number.
  const size_t kept = count * 4 + 64;
  if (bits <= kept) {
    std::vector<char> scratch;
    std::string_view all = write_mpz_digits(z, scratch, 10);
    if (all.front() == '-') all.remove_prefix(1);
    return std::string(all.substr(0, std::min(count, all.size())));
  }
  // top + 1 can reach 2^kept, which scales to 2^bits and needs the MPFR exponent bits + 1; this
  // bound keeps that below the largest exponent.
  if (bits >= static_cast<size_t>(mpfr_get_emax()) - 1) return {};
  // |value| lies in [top, top + 1) * 2^shift; the digits both ends share are
  // the value's own.
  const size_t shift = bits - kept;
  BigInt top;
  // Division toward zero followed by the absolute value gives the floor of |z| / 2^shift; a floor
  // division of a negative z would round the magnitude up and break the lower bound.
  mpz_tdiv_q_2exp(top.get_mutable(), z, static_cast<mp_bitcnt_t>(shift));
  mpz_abs(top.get_mutable(), top.get());
  // MPFR writes two digits at least.
  const size_t written = std::max<size_t>(count, 2);
  // Rounding toward zero makes the text a true prefix of the end's decimal expansion; rounding to
  // nearest could carry into digits that are not the end's own.
  const auto digits_of = [&](const BigInt& end, mpfr_exp_t& exponent) {
    BigFloat f(static_cast<mpfr_prec_t>(kept + 2));
    mpfr_set_z(f.get_mutable(), end.get(), MPFR_RNDZ);  // exact: kept + 1 bits at most
    mpfr_mul_2ui(f.get_mutable(), f.get(), static_cast<unsigned long>(shift), MPFR_RNDZ);
    std::string text(written + 2, '\0');
    mpfr_get_str(text.data(), &exponent, 10, written, f.get(), MPFR_RNDZ);
    text.resize(std::min(count, std::strlen(text.c_str())));
    return text;
  };
  mpfr_exp_t low_exponent = 0, high_exponent = 0;
  const std::string low = digits_of(top, low_exponent);
  top += BigInt(1);
  const std::string high = digits_of(top, high_exponent);
  // Ends such as 9.99 and 10.01 straddle a power of ten, where digits at the same position have
  // different weights and cannot be compared.
  if (low_exponent != high_exponent) return {};
  size_t same = 0;
  while (same < low.size() && same < high.size() && low[same] == high[same]) ++same;
  // With equal exponents, everything between the ends shares their common prefix: ends reading
  // 12345 and 12351 prove 123.
  return low.substr(0, same);
}

BigInt BigInt::abs() const {
  BigInt r;
  mpz_abs(r.v_, v_);
  return r;
}

// An exponent of 0 gives 1, for base 0 too.
BigInt BigInt::pow(const BigInt& base, uint64_t exponent) {
  BigInt r;
  mpz_pow_ui(r.v_, base.v_, static_cast<unsigned long>(exponent));
  return r;
}

// Not negative whatever the signs, and 0 when either argument is 0.
BigInt BigInt::lcm(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_lcm(r.v_, a.v_, b.v_);
  return r;
}

BigInt BigInt::gcd(const BigInt& a, const BigInt& b) {
  BigInt r;
  mpz_gcd(r.v_, a.v_, b.v_);
  return r;
}

// Fills g = a·s + b·t with g ≥ 0: for 6 and 4, g = 2 = 6·1 + 4·(−1).
BigInt::Gcdext BigInt::gcdext(const BigInt& a, const BigInt& b) {
  Gcdext r;
  mpz_gcdext(r.g.v_, r.s.v_, r.t.v_, a.v_, b.v_);
  return r;
}

// Precondition: b divides a. GMP's exact division relies on it, and the quotient is meaningless
// otherwise.
BigInt BigInt::divexact(const BigInt& a, const BigInt& b) {
  if (b.is_zero()) contract_fail("division by zero");
  BigInt r;
  mpz_divexact(r.v_, a.v_, b.v_);
  return r;
}

BigInt& BigInt::divexact_by(const BigInt& d) {
  if (d.is_zero()) contract_fail("division by zero");
  mpz_divexact(v_, v_, d.v_);
  return *this;
}

// Divides this number in place by p as often as it goes and returns how often: 72 with p = 2
// becomes 9 and returns 3. A factor of 1 or a value of 0 would have no last division.
uint64_t BigInt::remove_factor(const BigInt& p) {
  if (mpz_cmp_ui(p.v_, 1) <= 0) contract_fail("remove_factor: the factor must exceed 1");
  if (is_zero()) contract_fail("remove_factor: zero has every factor");
  return mpz_remove(v_, v_, p.v_);
}

// The remainder of a floor division, so it lies in [0, m) for negative values as well: −7 mod 3 is
// 2.
uint64_t BigInt::mod_u64(uint64_t m) const {
  if (m == 0) contract_fail("division by zero");
  return mpz_fdiv_ui(v_, m);
}

// Leaves a value in [0, |m|); the sign of m does not matter.
BigInt& BigInt::reduce_mod(const BigInt& m) {
  if (m.is_zero()) contract_fail("division by zero");
  mpz_mod(v_, v_, m.v_);
  return *this;
}

// Rounds the quotient toward zero: −7 / 2 is −3, where fdiv gives −4.
BigInt BigInt::tdiv(const BigInt& a, const BigInt& b) {
  if (b.is_zero()) contract_fail("division by zero");
  BigInt r;
  mpz_tdiv_q(r.v_, a.v_, b.v_);
  return r;
}

BigInt BigInt::fdiv(const BigInt& a, const BigInt& b) {
  if (b.is_zero()) contract_fail("division by zero");
  BigInt r;
  mpz_fdiv_q(r.v_, a.v_, b.v_);
  return r;
}

// mpz_sqrt truncates, so without the square test 50 would give 7 just as 49 does.
std::optional<BigInt> BigInt::exact_sqrt(const BigInt& a) {
  if (a.sign() < 0 || mpz_perfect_square_p(a.v_) == 0) return std::nullopt;
  BigInt r;
  mpz_sqrt(r.v_, a.v_);
  return r;
}

BigInt BigInt::isqrt(const BigInt& a) {
  if (a.sign() < 0) contract_fail("isqrt of a negative integer");
  BigInt r;
  mpz_sqrt(r.v_, a.v_);
  return r;
}

// Absent when a and m share a factor; 3 mod 7 gives 5, since 15 = 2·7 + 1.
std::optional<BigInt> BigInt::invert_mod(const BigInt& a, const BigInt& m) {
  if (m.sign() <= 0) contract_fail("invert_mod: modulus must be positive");
  // Modulo 1 all integers are congruent to 0, so 0 is its own inverse; it is answered here without
  // asking GMP.
  if (mpz_cmp_ui(m.v_, 1) == 0) return BigInt(0);
  BigInt r;
  if (mpz_invert(r.v_, a.v_, m.v_) == 0) return std::nullopt;
  return r;
}

// The result lies in [0, m). A negative exponent would need an inverse of the base, which may not
// exist.
BigInt BigInt::pow_mod(const BigInt& base, const BigInt& e, const BigInt& m) {
  if (m.sign() <= 0) contract_fail("pow_mod: modulus must be positive");
  if (e.sign() < 0) contract_fail("pow_mod: exponent must be non-negative");
  BigInt r;
  mpz_powm(r.v_, base.v_, e.v_, m.v_);
  return r;
}

BigRat::BigRat(const BigInt& num, const BigInt& den) {
  if (den.is_zero()) contract_fail("division by zero");
  mpq_init(v_);
  mpz_set(mpq_numref(v_), num.get());
  mpz_set(mpq_denref(v_), den.get());
  // Removes the common factor and moves the sign to the numerator: 6/−4 becomes −3/2. GMP's mpq
  // arithmetic and comparisons expect this form.
  mpq_canonicalize(v_);
}

// Exact: the fraction is the double's binary value, so 0.1 does not become 1/10.
BigRat BigRat::from_double(double x) {
  if (!std::isfinite(x)) contract_fail("not a finite double");
  BigRat r;
  mpq_set_d(r.v_, x);
  return r;
}

uint64_t BigRat::numerator_mod_u64(uint64_t m) const {
  if (m == 0) contract_fail("division by zero");
  return mpz_fdiv_ui(mpq_numref(v_), m);
}

uint64_t BigRat::denominator_mod_u64(uint64_t m) const {
  if (m == 0) contract_fail("division by zero");
  return mpz_fdiv_ui(mpq_denref(v_), m);
}

// An integer is written without "/1"; a negative fraction has its sign in front, as −3/2.
std::string BigRat::to_string() const {
  if (is_integer()) return numerator().to_string(10);
  return numerator().to_string(10) + "/" + denominator().to_string(10);
}

BigInt BigRat::numerator() const {
  BigInt r;
  mpz_set(r.get_mutable(), mpq_numref(v_));
  return r;
}

BigInt BigRat::denominator() const {
  BigInt r;
  mpz_set(r.get_mutable(), mpq_denref(v_));
  return r;
}

std::string_view BigRat::write_numerator(std::vector<char>& scratch, int base) const {
  return write_mpz_digits(mpq_numref(v_), scratch, base);
}

std::string_view BigRat::write_denominator(std::vector<char>& scratch, int base) const {
  return write_mpz_digits(mpq_denref(v_), scratch, base);
}

BigRat BigRat::abs() const {
  BigRat r;
  mpq_abs(r.v_, v_);
  return r;
}

BigRat& BigRat::invert() {
  if (mpq_sgn(v_) == 0) contract_fail("division by zero");
  mpq_inv(v_, v_);
  return *this;
}

BigRat& BigRat::operator/=(const BigRat& b) {
  if (mpq_sgn(b.v_) == 0) contract_fail("division by zero");
  mpq_div(v_, v_, b.v_);
  return *this;
}

// base may be this same fraction: each part is read and overwritten by its own call, and neither
// power needs the other part.
BigRat& BigRat::assign_pow(const BigRat& base, uint64_t exponent) {
  // A canonical fraction's powers stay canonical: no common factor appears.
  mpz_pow_ui(mpq_numref(v_), mpq_numref(base.v_), static_cast<unsigned long>(exponent));
  mpz_pow_ui(mpq_denref(v_), mpq_denref(base.v_), static_cast<unsigned long>(exponent));
  return *this;
}

BigRat& BigRat::operator*=(const BigInt& k) {
  // n/d · k = (n · k/g) / (d/g) with g = gcd(k, d): canonical without a
  // gcd of the full product. The gcd lives in scratch space of this thread,
  // so that hot loops do not allocate for it.
  thread_local BigInt g;
  // For 5/6 · 4, g = 2: the denominator becomes 3, k/g is 2, and the numerator 10 gives 10/3,
  // already canonical.
  mpz_gcd(g.get_mutable(), k.get(), mpq_denref(v_));
  if (mpz_cmp_ui(g.get(), 1) == 0) {
    mpz_mul(mpq_numref(v_), mpq_numref(v_), k.get());
  } else if (g.is_zero()) {  // k = 0 (the denominator is never 0)
    mpq_set_ui(v_, 0, 1);
  } else {
    mpz_divexact(mpq_denref(v_), mpq_denref(v_), g.get());
    // g is reused to hold k/g, so the denominator has to be divided by the gcd before this.
    mpz_divexact(g.get_mutable(), k.get(), g.get());
    mpz_mul(mpq_numref(v_), mpq_numref(v_), g.get());
  }
  return *this;
}

mpfr_prec_t checked_precision(mpfr_prec_t prec) {
  if (prec < MPFR_PREC_MIN || prec > MPFR_PREC_MAX) contract_fail("precision out of range");
  return prec;
}

BigFloat BigFloat::from_integer(const BigInt& value, mpfr_prec_t prec, Round round) {
  BigFloat r(prec);
  mpfr_set_z(r.v_, value.get(), rounding_mode(round));
  return r;
}

// The quotient is rounded once; rounding numerator and denominator first would add errors and lose
// the direction asked.
BigFloat BigFloat::from_rational(const BigRat& value, mpfr_prec_t prec, Round round) {
  BigFloat r(prec);
  mpfr_set_q(r.v_, value.get(), rounding_mode(round));
  return r;
}

// Rounds to this float's existing precision and allows white space after the number. A NUL is
// refused because the parser would stop there and ignore the rest. A false result does not promise
// the old value: "12x" is parsed into v_ before the x is seen.
bool BigFloat::set_from_text(const std::string& text, int base) {
  if (base < 2 || base > 62 || text.find('\0') != std::string::npos) return false;
  char* end = nullptr;
  mpfr_strtofr(v_, text.c_str(), &end, base, MPFR_RNDN);
  if (end == text.c_str()) return false;
  for (const char* p = end; *p != '\0'; ++p) {
    const char c = *p;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// Ties go to the even integer: 2.5 gives 2, 3.5 gives 4.
BigInt BigFloat::to_integer_nearest() const {
  if (!is_finite()) contract_fail("BigFloat: no integer value for NaN or infinity");
  BigInt r;
  mpfr_get_z(r.get_mutable(), v_, MPFR_RNDN);
  return r;
}

BigInt BigFloat::to_integer_round_half_away() const {
  if (!is_finite()) contract_fail("BigFloat: no integer value for NaN or infinity");
  // Ties go away from zero: 2.5 gives 3 and −2.5 gives −3. At the source's precision the rounded
  // integer is held exactly; a shorter t would round it a second time.
  BigFloat t(precision());
  mpfr_round(t.v_, v_);
  BigInt r;
  mpfr_get_z(r.get_mutable(), t.v_, MPFR_RNDN);
  return r;
}

// Exact, as a finite binary float is an integer times a power of two.
BigRat BigFloat::to_rational() const {
  if (!is_finite()) contract_fail("BigFloat: no rational value for NaN or infinity");
  BigRat r;
  mpfr_get_q(r.get_mutable(), v_);
  return r;
}

void BigFloat::round_to(mpfr_prec_t prec, Round round) { mpfr_prec_round(v_, checked_precision(prec), rounding_mode(round)); }

// This float keeps its own precision, so a longer b is rounded as it is copied: an upper bound
// needs Round::Up to stay at or above b, a lower bound Round::Down.
void BigFloat::max_assign(const BigFloat& b, Round round) {
  if (b > *this) mpfr_set(v_, b.v_, rounding_mode(round));
}

void BigFloat::min_assign(const BigFloat& b, Round round) {
  if (b < *this) mpfr_set(v_, b.v_, rounding_mode(round));
}

// Stricter than equality of values: precisions must match and 0 differs from −0, yet two NaNs
// count as identical.
bool BigFloat::identical(const BigFloat& a, const BigFloat& b) noexcept {
  if (a.precision() != b.precision()) return false;
  const bool an = a.is_nan(), bn = b.is_nan();
  if (an || bn) return an && bn;
  if (!equal_value(a, b)) return false;
  if (a.is_zero()) return a.sign_bit() == b.sign_bit();
  return true;
}

std::string_view BigFloat::write_digits(std::vector<char>& scratch, int base, long& exponent) const {
  if (base < 2 || base > 62) contract_fail("BigFloat: base out of range");
  // Enough digits that reading them back to nearest at this precision restores the value.
  const size_t m = mpfr_get_str_ndigits(base, precision());
  // MPFR writes m digits, a sign and a NUL, and wants at least 7 bytes.
  scratch.resize(std::max<size_t>(m + 2, 7));
  mpfr_exp_t e = 0;
  mpfr_get_str(scratch.data(), &e, base, m, v_, MPFR_RNDN);
  // The digits stand for 0.d1d2… · base^exponent, so 5 in base 10 has exponent 1. For NaN and
  // infinities, whose text is no digit string, the exponent carries no meaning.
  exponent = static_cast<long>(e);
  return std::string_view(scratch.data());
}

namespace {
int sign_of(int c) noexcept { return (c > 0) - (c < 0); }
}  // namespace

// mpfr_cmp promises only the sign of its result, hence the reduction to −1, 0 or 1. It returns 0
// when an operand is NaN, so 0 alone does not prove equality.
int BigFloat::compare(const BigFloat& a, const BigFloat& b) noexcept { return sign_of(mpfr_cmp(a.v_, b.v_)); }

int BigFloat::compare(const BigFloat& a, const BigInt& b) noexcept {
  if (a.is_inf()) return mpfr_sgn(a.v_);
  return sign_of(mpfr_cmp_z(a.v_, b.get()));
}

int BigFloat::compare(const BigFloat& a, const BigRat& b) noexcept {
  // MPFR compares an infinity with a rational through its own range checks;
  // the sign of the infinity decides.
  if (a.is_inf()) return mpfr_sgn(a.v_);
  return sign_of(mpfr_cmp_q(a.v_, b.get()));
}

std::string BigFloat::to_decimal_string() const {
  if (mpfr_nan_p(v_)) return mpfr_signbit(v_) ? "-NaN" : "NaN";
  if (mpfr_inf_p(v_)) return mpfr_signbit(v_) ? "-inf" : "inf";
  if (mpfr_zero_p(v_)) return mpfr_signbit(v_) ? "-0" : "0";
  mpfr_exp_t exponent = 0;
  // A digit count of 0 lets MPFR choose enough digits to read the value back; trailing zeros are
  // kept.
  std::unique_ptr<char, MpfrStringFree> raw(mpfr_get_str(nullptr, &exponent, 10, 0, v_, MPFR_RNDN));
  std::string digits(raw.get());
  bool negative = false;
  // The sign has to go before the digits are counted, or the point would land one place too early.
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  const long m = static_cast<long>(digits.size());
  const long e = static_cast<long>(exponent);
  std::string out;
  if (negative) out.push_back('-');
  // The value is 0.digits · 10^e. With 1 ≤ e ≤ m the point falls within or just after the digits:
  // 125 with e = 2 is 12.5, and with e = 3 is 125 without a point. Otherwise it would need padding
  // zeros, so the scientific form is used.
  if (e > 0 && m >= e) {
    out.append(digits, 0, static_cast<size_t>(e));
    if (m > e) {
      out.push_back('.');
      out.append(digits, static_cast<size_t>(e), std::string::npos);
    }
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
    out.push_back('e');
    // Moving the point behind the first digit lowers the exponent by one: 0.5 has e = 0 and ends
    // in e-1.
    out += std::to_string(e - 1);
  }
  return out;
}

}  // namespace quorvane
