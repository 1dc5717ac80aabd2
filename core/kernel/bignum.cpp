#include "core/kernel/bignum.hpp"

#include <cstdlib>
#include <memory>

#include "core/kernel/contract.hpp"

namespace quorvane {

namespace {

// Strings allocated by GMP/MPFR go straight into an owner that frees them
// with the library's own allocator.
struct GmpStringFree {
  void operator()(char* s) const noexcept {
    void (*free_fn)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(s, std::char_traits<char>::length(s) + 1);
  }
};
struct MpfrStringFree {
  void operator()(char* s) const noexcept { mpfr_free_str(s); }
};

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

std::optional<BigInt> BigInt::from_string(std::string_view text, int base) {
  if (text.empty() || base < 2 || base > 62) return std::nullopt;
  std::string buf(text);
  size_t start = (buf[0] == '-' || buf[0] == '+') ? 1 : 0;
  if (start == buf.size()) return std::nullopt;
  for (size_t i = start; i < buf.size(); ++i) {
    char c = buf[i];
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return std::nullopt;
  }
  bool negative = buf[0] == '-';
  BigInt r;
  if (mpz_set_str(r.v_, buf.c_str() + start, base) != 0) return std::nullopt;
  if (negative) mpz_neg(r.v_, r.v_);
  return r;
}

bool BigInt::fits_i64() const noexcept {
  if (mpz_sizeinbase(v_, 2) <= 63) return true;
  // -2^63 is the single 64-bit value whose magnitude needs 64 bits.
  if (mpz_sgn(v_) < 0 && mpz_sizeinbase(v_, 2) == 64 && mpz_scan1(v_, 0) == 63) return true;
  return false;
}

int64_t BigInt::to_i64() const noexcept {
  if (mpz_sgn(v_) == 0) return 0;
  uint64_t magnitude = mpz_getlimbn(v_, 0);
  if (mpz_sgn(v_) < 0) return static_cast<int64_t>(uint64_t(0) - magnitude);
  return static_cast<int64_t>(magnitude);
}

std::string BigInt::to_string(int base) const {
  const bool valid = (base >= 2 && base <= 62) || (base >= -36 && base <= -2);
  if (!valid) contract_fail("BigInt: base out of range");
  std::unique_ptr<char, GmpStringFree> s(mpz_get_str(nullptr, base, v_));
  return std::string(s.get());
}

BigRat::BigRat(const BigInt& num, const BigInt& den) {
  if (den.is_zero()) contract_fail("division by zero");
  mpq_init(v_);
  mpz_set(mpq_numref(v_), num.get());
  mpz_set(mpq_denref(v_), den.get());
  mpq_canonicalize(v_);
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

mpfr_prec_t checked_precision(mpfr_prec_t prec) {
  if (prec < MPFR_PREC_MIN || prec > MPFR_PREC_MAX) contract_fail("precision out of range");
  return prec;
}

std::string BigFloat::to_decimal_string() const {
  if (mpfr_nan_p(v_)) return mpfr_signbit(v_) ? "-NaN" : "NaN";
  if (mpfr_inf_p(v_)) return mpfr_signbit(v_) ? "-inf" : "inf";
  if (mpfr_zero_p(v_)) return mpfr_signbit(v_) ? "-0" : "0";
  mpfr_exp_t exponent = 0;
  std::unique_ptr<char, MpfrStringFree> raw(mpfr_get_str(nullptr, &exponent, 10, 0, v_, MPFR_RNDN));
  std::string digits(raw.get());
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  const long m = static_cast<long>(digits.size());
  const long e = static_cast<long>(exponent);
  std::string out;
  if (negative) out.push_back('-');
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
    out += std::to_string(e - 1);
  }
  return out;
}

}  // namespace quorvane
