/*
 * Carries out integer polynomial arithmetic through FLINT: construction, division, resultants,
 * factoring and the sign tests used for real roots. An operation typically starts from a fresh
 * zero owner, passes its raw pointer to FLINT and returns it, so the operands stay as they were.
 * Arguments outside an operation's domain are rejected through contract_fail before FLINT sees
 * them. Loops that read the coefficient array directly rely on its normal form, in which the top
 * stored coefficient is nonzero. Factoring goes through a FlintPolyFactor, which must be filled by
 * factor() before its content, polynomials and exponents are read.
 */
#include "core/flint/poly.hpp"

#include <cmath>

#include <flint/fmpz.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include <algorithm>

#include "core/flint/nmod_poly.hpp"
#include "core/flint/text.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

// Trailing zeros in the input do not count towards the length: {1, 0, 0} gives the constant 1 with
// length 1.
FlintPoly FlintPoly::from_i64_coeffs(const std::vector<int64_t>& coeffs) {
  FlintPoly r;
  fmpz_poly_fit_length(r.v_, static_cast<slong>(coeffs.size()));
  for (size_t i = 0; i < coeffs.size(); ++i) fmpz_poly_set_coeff_si(r.v_, static_cast<slong>(i), coeffs[i]);
  return r;
}

FlintPoly FlintPoly::from_integer_coeffs(const std::vector<BigInt>& coeffs) {
  FlintPoly r;
  fmpz_poly_fit_length(r.v_, static_cast<slong>(coeffs.size()));
  for (size_t i = 0; i < coeffs.size(); ++i) r.set_coeff(i, coeffs[i]);
  return r;
}

FlintPoly FlintPoly::cyclotomic(uint64_t n) {
  if (n == 0) contract_fail("FlintPoly::cyclotomic: n must be at least 1");
  FlintPoly r;
  fmpz_poly_cyclotomic(r.v_, n);
  return r;
}

FlintPoly FlintPoly::swinnerton_dyer(uint64_t n) {
  // The degree doubles with each index, so the cap of 20 already allows degree 1,048,576.
  if (n > kMaxSwinnertonDyerIndex) contract_fail("FlintPoly::swinnerton_dyer: index above 20");
  FlintPoly r;
  fmpz_poly_swinnerton_dyer(r.v_, n);
  return r;
}

// An index at or beyond the length reads as 0, in keeping with the normalised form.
FlintInteger FlintPoly::coeff(uint64_t i) const {
  FlintInteger c;
  fmpz_poly_get_coeff_fmpz(c.get_mutable(), v_, static_cast<slong>(i));
  return c;
}

int64_t FlintPoly::coeff_i64(uint64_t i) const noexcept { return fmpz_poly_get_coeff_si(v_, static_cast<slong>(i)); }

// The zero polynomial gives an empty vector, and otherwise the last element belongs to the leading
// term. The 64-bit limit of coeff_i64 applies to every entry.
std::vector<int64_t> FlintPoly::coeffs_i64() const {
  std::vector<int64_t> out(length());
  for (size_t i = 0; i < out.size(); ++i) out[i] = fmpz_poly_get_coeff_si(v_, static_cast<slong>(i));
  return out;
}

// An index past the end extends the polynomial, and writing 0 to the top coefficient shortens it,
// so a degree or length read earlier may be stale afterwards.
void FlintPoly::set_coeff(uint64_t i, const FlintInteger& c) {
  fmpz_poly_set_coeff_fmpz(v_, static_cast<slong>(i), c.get());
}

void FlintPoly::set_coeff(uint64_t i, const BigInt& c) { set_coeff(i, fmpz_from_integer(c)); }

FlintInteger FlintPoly::leading_coeff() const {
  // Zero has degree -1, which the cast below would turn into a huge index.
  if (is_zero()) return FlintInteger();
  return coeff(static_cast<uint64_t>(degree()));
}

uint64_t FlintPoly::max_bits() const noexcept {
  if (is_zero()) return 0;
  // FLINT returns the bit count negated when some coefficient is negative: for 3 and -9 it answers
  // -4, and the size is 4.
  slong bits = fmpz_poly_max_bits(v_);
  return static_cast<uint64_t>(bits < 0 ? -bits : bits);
}

double FlintPoly::log2_norm1() const {
  if (is_zero()) return 0.0;
  FlintInteger sum;
  FlintInteger magnitude;
  for (slong i = 0; i < fmpz_poly_length(v_); ++i) {
    fmpz_abs(magnitude.get_mutable(), v_->coeffs + i);
    fmpz_add(sum.get_mutable(), sum.get(), magnitude.get());
  }
  // The sum may exceed the range of a double, so it is split into a mantissa in [0.5, 1) and a
  // power of two. A sum of 12 is 0.75 * 2^4, giving -0.415 + 4 = 3.585.
  slong exp = 0;
  double mantissa = fmpz_get_d_2exp(&exp, sum.get());
  return std::log2(mantissa) + static_cast<double>(exp);
}

uint64_t FlintPoly::term_count() const noexcept {
  uint64_t n = 0;
  for (slong i = 0; i < fmpz_poly_length(v_); ++i) n += fmpz_is_zero(v_->coeffs + i) ? 0 : 1;
  return n;
}

FlintPoly FlintPoly::neg() const {
  FlintPoly r;
  fmpz_poly_neg(r.v_, v_);
  return r;
}

// Exponent 0 gives the constant 1, for the zero polynomial too.
FlintPoly FlintPoly::pow(uint32_t e) const {
  FlintPoly r;
  fmpz_poly_pow(r.v_, v_, e);
  return r;
}

// The result includes the common content and has a nonnegative leading coefficient: gcd(4x, 6) is
// 2. Two zero operands give zero.
FlintPoly FlintPoly::gcd(const FlintPoly& a, const FlintPoly& b) {
  FlintPoly r;
  fmpz_poly_gcd(r.v_, a.v_, b.v_);
  return r;
}

// The quotient stays in the integers, so it is the rational quotient only if the leading
// coefficient of b divides at each step: x^2 by 2x gives 0. Use pseudo_divrem where that cannot be
// assumed.
FlintPoly FlintPoly::div(const FlintPoly& a, const FlintPoly& b) {
  if (b.is_zero()) contract_fail("FlintPoly::div: division by the zero polynomial");
  FlintPoly q;
  fmpz_poly_div(q.v_, a.v_, b.v_);
  return q;
}

FlintPoly::PseudoDivRem FlintPoly::pseudo_divrem(const FlintPoly& a, const FlintPoly& b) {
  if (b.is_zero()) contract_fail("FlintPoly::pseudo_divrem: division by the zero polynomial");
  PseudoDivRem out{FlintPoly(), FlintPoly(), 0};
  ulong d = 0;
  fmpz_poly_pseudo_divrem(out.quotient.v_, out.remainder.v_, &d, a.v_, b.v_);
  // The power is the one FLINT actually used, so callers must scale by this d and not assume deg a
  // - deg b + 1.
  out.d = d;
  return out;
}

FlintPoly FlintPoly::scalar_mul(const FlintInteger& c) const {
  FlintPoly r;
  fmpz_poly_scalar_mul_fmpz(r.v_, v_, c.get());
  return r;
}

FlintPoly FlintPoly::scalar_divexact(const FlintInteger& c) const {
  if (c.is_zero()) contract_fail("FlintPoly::scalar_divexact: division by zero");
  FlintInteger content;
  // A scalar divides every coefficient exactly when it divides the content, so one test suffices:
  // 6x + 9 has content 3, which admits 3 and rejects 2. The zero polynomial has content 0 and
  // admits any nonzero c.
  fmpz_poly_content(content.get_mutable(), v_);
  if (!fmpz_divisible(content.get(), c.get())) contract_fail("FlintPoly::scalar_divexact: division is not exact");
  FlintPoly r;
  fmpz_poly_scalar_divexact_fmpz(r.v_, v_, c.get());
  return r;
}

FlintInteger FlintPoly::resultant(const FlintPoly& a, const FlintPoly& b) {
  FlintInteger r;
  if (a.is_zero() || b.is_zero()) return r;
  fmpz_poly_resultant(r.get_mutable(), a.v_, b.v_);
  return r;
}

FlintInteger FlintPoly::resultant(const FlintPoly& a, const FlintPoly& b, Budget* budget) {
  // Constants and zero have no degree to spread over primes, so the direct call handles them.
  if (a.degree() < 1 || b.degree() < 1) return resultant(a, b);
  // |res| <= |a|_2^deg b * |b|_2^deg a, and |f|_2 <= 2^max_bits * sqrt(len).
  auto log2_norm2 = [](const FlintPoly& f) {
    return static_cast<double>(f.max_bits()) + 0.5 * std::log2(static_cast<double>(f.length()));
  };
  // The loop needs a modulus above twice the bound. One of the 2 extra bits leaves room for the
  // sign, the other covers that a number of b bits is only known to be at least 2^(b-1). Two
  // quadratics with 3-bit coefficients give about 2 * 3.79 + 2 * 3.79 + 2 = 17.2 bits, which one
  // 63-bit prime satisfies.
  const double bound_bits = static_cast<double>(b.degree()) * log2_norm2(a) +
                            static_cast<double>(a.degree()) * log2_norm2(b) + 2.0;
  FlintInteger r, modulus = FlintInteger::from_i64(1);
  const fmpz* lead_a = a.v_->coeffs + a.degree();
  const fmpz* lead_b = b.v_->coeffs + b.degree();
  mp_limb_t p = UWORD(1) << 62;
  while (static_cast<double>(fmpz_bits(modulus.get())) <= bound_bits) {
    charge(budget, static_cast<uint64_t>(a.degree() + b.degree()));
    // p advances before the skip below, so a rejected prime is not tried again and the moduli stay
    // distinct, as the Chinese remainder step requires.
    p = n_nextprime(p, 1);
    // A prime dividing a leading coefficient lowers a degree: its image is
    // not the resultant's.
    if (fmpz_fdiv_ui(lead_a, p) == 0 || fmpz_fdiv_ui(lead_b, p) == 0) continue;
    NmodPoly am(p), bm(p);
    fmpz_poly_get_nmod_poly(am.get_mutable(), a.v_);
    fmpz_poly_get_nmod_poly(bm.get_mutable(), b.v_);
    const mp_limb_t rp = nmod_poly_resultant(am.get(), bm.get());
    // Residues in [0, modulus) while they are joined; the sign at the end.
    fmpz_CRT_ui(r.get_mutable(), r.get(), modulus.get(), rp, p, 0);
    fmpz_mul_ui(modulus.get_mutable(), modulus.get(), p);
  }
  FlintInteger twice;
  // A residue above half the modulus M stands for a negative value: M - 5 becomes -5.
  fmpz_mul_2exp(twice.get_mutable(), r.get(), 1);
  if (fmpz_cmp(twice.get(), modulus.get()) > 0) fmpz_sub(r.get_mutable(), r.get(), modulus.get());
  return r;
}

FlintPoly FlintPoly::derivative() const {
  FlintPoly r;
  fmpz_poly_derivative(r.v_, v_);
  return r;
}

FlintPoly FlintPoly::taylor_shift(const FlintInteger& s) const {
  FlintPoly r;
  fmpz_poly_taylor_shift(r.v_, v_, s.get());
  return r;
}

// Low zero coefficients end up on top and are dropped, so x^3 + 2x^2 becomes 2x + 1 and a second
// reversal does not restore the factor x^2.
FlintPoly FlintPoly::reverse() const {
  FlintPoly r;
  if (!is_zero()) fmpz_poly_reverse(r.v_, v_, fmpz_poly_length(v_));
  return r;
}

uint64_t FlintPoly::valuation() const noexcept {
  const slong n = fmpz_poly_length(v_);
  slong i = 0;
  while (i < n && fmpz_is_zero(v_->coeffs + i)) ++i;
  // Zero shares the answer 0 with polynomials that have a constant term; callers that must tell
  // them apart need is_zero().
  return i < n ? static_cast<uint64_t>(i) : 0;
}

FlintPoly FlintPoly::shift_right(uint64_t k) const {
  FlintPoly r;
  // Dropping every coefficient leaves zero; returning here also keeps a huge k from reaching the
  // signed cast.
  if (k >= length()) return r;
  fmpz_poly_shift_right(r.v_, v_, static_cast<slong>(k));
  return r;
}

FlintPoly FlintPoly::primitive_part() const {
  FlintPoly r;
  if (!is_zero()) fmpz_poly_primitive_part(r.v_, v_);
  return r;
}

uint64_t FlintPoly::sign_variations() const noexcept {
  uint64_t changes = 0;
  int last = 0;
  const slong n = fmpz_poly_length(v_);
  for (slong i = 0; i < n; ++i) {
    const int s = fmpz_sgn(v_->coeffs + i);
    // Zeros leave the last sign in place: -1, 0, 2, -3 counts two changes.
    if (s == 0) continue;
    if (last != 0 && s != last) ++changes;
    last = s;
  }
  return changes;
}

int FlintPoly::sign_at(const FlintInteger& num, const FlintInteger& den) const {
  // A positive denominator makes den^deg positive, so the scaled value has the sign of P itself.
  if (den.sign() <= 0) contract_fail("FlintPoly::sign_at: denominator must be positive");
  const slong n = fmpz_poly_length(v_);
  if (n == 0) return 0;
  // den^deg * P(num/den) by Horner on the homogenised form: exact in integers.
  FlintInteger acc, den_power = FlintInteger::from_i64(1), term;
  fmpz_set(acc.get_mutable(), v_->coeffs + (n - 1));
  for (slong i = n - 2; i >= 0; --i) {
    // den_power must grow before it is used, since coefficient i carries den^(deg - i). For 2x^2 -
    // 3x + 1 at 1/2, acc runs 2, then 2 - 6 = -4, then -4 + 4 = 0, so the sign is 0.
    fmpz_mul(den_power.get_mutable(), den_power.get(), den.get());
    fmpz_mul(acc.get_mutable(), acc.get(), num.get());
    fmpz_mul(term.get_mutable(), v_->coeffs + i, den_power.get());
    fmpz_add(acc.get_mutable(), acc.get(), term.get());
  }
  return acc.sign();
}

FlintInteger FlintPoly::evaluate(const FlintInteger& v) const {
  FlintInteger r;
  fmpz_poly_evaluate_fmpz(r.get_mutable(), v_, v.get());
  return r;
}

std::optional<FlintPoly::Factored> FlintPoly::factor() const {
  if (is_zero()) return std::nullopt;
  FlintPolyFactor list;
  list.factor(*this);
  // The sign and the integer content stay out of the factors: -2x^2 + 2 gives content -2 with x -
  // 1 and x + 1, and a nonzero constant gives an empty factor list.
  Factored out{{}, list.content()};
  out.factors.reserve(list.count());
  for (size_t i = 0; i < list.count(); ++i) out.factors.emplace_back(list.factor_poly(i), list.exponent(i));
  return out;
}

std::string FlintPoly::to_string() const {
  if (is_zero()) return "0";
  return flint_text_or(fmpz_poly_get_str_pretty(v_, "x"), "0");
}

std::string FlintPoly::debug_string() const { return "FlintPoly(" + to_string() + ")"; }

void FlintPolyFactor::factor(const FlintPoly& a) {
  if (a.is_zero()) contract_fail("FlintPolyFactor::factor: the zero polynomial has no factorisation");
  fmpz_poly_factor(v_, a.get());
}

FlintInteger FlintPolyFactor::content() const {
  FlintInteger c;
  fmpz_poly_factor_get_fmpz(c.get_mutable(), v_);
  return c;
}

FlintPoly FlintPolyFactor::factor_poly(size_t i) const {
  // The index is checked here because FLINT's list is a plain array read at position i.
  if (i >= count()) contract_fail("FlintPolyFactor: index out of range");
  FlintPoly p;
  fmpz_poly_factor_get_fmpz_poly(p.get_mutable(), v_, static_cast<slong>(i));
  return p;
}

uint32_t FlintPolyFactor::exponent(size_t i) const {
  if (i >= count()) contract_fail("FlintPolyFactor: index out of range");
  return static_cast<uint32_t>(v_->exp[i]);
}

}  // namespace quorvane
