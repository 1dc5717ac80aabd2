/*
 * Converts between lists of rationals and FLINT's form of a polynomial, integer numerators over
 * one common denominator, and runs polynomial and power series arithmetic on that form. Code that
 * writes numerators or the denominator directly must then set the length and canonicalise, because
 * the zero test, the degree and the coefficient readers rely on a nonzero leading coefficient and
 * a reduced fraction. Results are built in fresh objects, so operands stay unchanged. Arguments
 * that FLINT would abort on are checked first and end in contract_fail.
 */
#include "core/flint/rat_poly.hpp"

#include <algorithm>

#include <flint/fmpq_poly.h>
#include <flint/fmpz.h>
#include <flint/fmpz_vec.h>

#include "core/base/contract.hpp"
#include "core/flint/integer.hpp"

namespace quorvane {

FlintRatPoly FlintRatPoly::from_rationals(std::span<const BigRat> coeffs) {
  FlintRatPoly r;
  // Ends one past the last nonzero coefficient, since a canonical polynomial may not have a zero
  // leading term: {1, 0, 0} gives n = 1, and an all-zero or empty list gives the zero polynomial.
  size_t n = coeffs.size();
  while (n > 0 && coeffs[n - 1].is_zero()) --n;
  if (n == 0) return r;
  // FLINT holds an integer numerator polynomial over one common denominator.
  BigInt den(1);
  // For {1/2, 1/3} the common denominator becomes 6 and the numerators stored below are 3 and 2.
  for (size_t i = 0; i < n; ++i) {
    if (!coeffs[i].is_integer()) den = BigInt::lcm(den, coeffs[i].denominator());
  }
  fmpq_poly_fit_length(r.v_, static_cast<slong>(n));
  const bool integral = den == 1;
  BigInt scaled;
  for (size_t i = 0; i < n; ++i) {
    if (integral) {
      fmpz_set_mpz(fmpq_poly_numref(r.v_) + i, mpq_numref(coeffs[i].get()));
      continue;
    }
    // The division is exact because den is a multiple of each denominator; dividing before
    // multiplying keeps the intermediate small.
    mpz_divexact(scaled.get_mutable(), den.get(), mpq_denref(coeffs[i].get()));
    mpz_mul(scaled.get_mutable(), scaled.get(), mpq_numref(coeffs[i].get()));
    fmpz_set_mpz(fmpq_poly_numref(r.v_) + i, scaled.get());
  }
  fmpz_set_mpz(fmpq_poly_denref(r.v_), den.get());
  // Writing through the numerator pointer leaves the length untouched, so it must be set before
  // canonicalising, which looks only at coefficients below the length.
  _fmpq_poly_set_length(r.v_, static_cast<slong>(n));
  fmpq_poly_canonicalise(r.v_);
  return r;
}

// Each numerator is put over the common denominator and reduced on its own, so (3 + 2x)/6 gives
// back 1/2 and 1/3. The zero polynomial gives an empty vector.
std::vector<BigRat> FlintRatPoly::to_rationals() const {
  const slong n = fmpq_poly_length(v_);
  std::vector<BigRat> out(static_cast<size_t>(n));
  const bool integral = fmpz_is_one(fmpq_poly_denref(v_));
  for (slong i = 0; i < n; ++i) {
    mpq_ptr q = out[static_cast<size_t>(i)].get_mutable();
    fmpz_get_mpz(mpq_numref(q), fmpq_poly_numref(v_) + i);
    if (integral) continue;  // n/1 is canonical already
    fmpz_get_mpz(mpq_denref(q), fmpq_poly_denref(v_));
    mpq_canonicalize(q);
  }
  return out;
}

// Needs i ≥ 0: only the upper end is tested here, and a negative index would read before the
// array.
BigRat FlintRatPoly::coefficient(int64_t i) const {
  BigRat c;
  if (i >= fmpq_poly_length(v_)) return c;
  mpq_ptr q = c.get_mutable();
  fmpz_get_mpz(mpq_numref(q), fmpq_poly_numref(v_) + i);
  if (fmpz_is_one(fmpq_poly_denref(v_))) return c;
  fmpz_get_mpz(mpq_denref(q), fmpq_poly_denref(v_));
  mpq_canonicalize(q);
  return c;
}

// For (3 + 2x)/6 at t = 1/2, sum starts at 2 and power at 1; the one step makes power 2 and sum
// 2·1 + 3·2 = 8. The denominator is then 2·6 = 12, and 8/12 reduces to 2/3.
BigRat FlintRatPoly::evaluate(const BigRat& t) const {
  BigRat out;
  const slong n = fmpq_poly_length(v_);
  if (n == 0) return out;
  // q^(n-1)·N(p/q) = Σ a_i·p^i·q^(n-1-i) for t = p/q and the numerator N.
  FlintInteger p, q, sum, power;
  fmpz_set_mpz(p.get_mutable(), mpq_numref(t.get()));
  fmpz_set_mpz(q.get_mutable(), mpq_denref(t.get()));
  fmpz_set(sum.get_mutable(), fmpq_poly_numref(v_) + n - 1);
  fmpz_one(power.get_mutable());
  for (slong i = n - 2; i >= 0; --i) {
    // Power is raised before it is used, so that a_i meets q^(n-1-i).
    fmpz_mul(power.get_mutable(), power.get(), q.get());
    fmpz_mul(sum.get_mutable(), sum.get(), p.get());
    fmpz_addmul(sum.get_mutable(), fmpq_poly_numref(v_) + i, power.get());
  }
  // Power is q^(n-1) here, or 1 for a constant; the polynomial's own denominator is still to be
  // divided out.
  fmpz_mul(power.get_mutable(), power.get(), fmpq_poly_denref(v_));
  mpq_ptr value = out.get_mutable();
  fmpz_get_mpz(mpq_numref(value), sum.get());
  fmpz_get_mpz(mpq_denref(value), power.get());
  mpq_canonicalize(value);
  return out;
}

// The length test comes first, so no numerator past the end is read. As in coefficient, i must not
// be negative.
bool FlintRatPoly::coefficient_is_zero(int64_t i) const noexcept {
  return i >= fmpq_poly_length(v_) || fmpz_is_zero(fmpq_poly_numref(v_) + i);
}

uint64_t FlintRatPoly::height_bits() const noexcept {
  const slong len = fmpq_poly_length(v_);
  if (len == 0) return 0;
  // FLINT returns the bit count negated when some coefficient is negative, hence the sign change
  // below: (3 − 4x)/6 gives −3, and the result is 3 + 3 = 6.
  const slong numerator = _fmpz_vec_max_bits(fmpq_poly_numref(v_), len);
  return static_cast<uint64_t>(numerator < 0 ? -numerator : numerator) + fmpz_bits(fmpq_poly_denref(v_));
}

int64_t FlintRatPoly::lowest_exponent() const {
  // The scan below has no bound of its own; it ends because a nonzero polynomial has a nonzero
  // leading coefficient.
  if (is_zero()) contract_fail("FlintRatPoly::lowest_exponent: the zero polynomial");
  int64_t i = 0;
  while (fmpz_is_zero(fmpq_poly_numref(v_) + i)) ++i;
  return i;
}

FlintRatPoly FlintRatPoly::shifted_up(int64_t k) const {
  FlintRatPoly r;
  fmpq_poly_shift_left(r.v_, v_, static_cast<slong>(k));
  return r;
}

FlintRatPoly FlintRatPoly::shifted_down(int64_t k) const {
  FlintRatPoly r;
  // FLINT reduces the fraction again after dropping terms: (3 + 2x)/6 shifted down by 1 is 1/3.
  fmpq_poly_shift_right(r.v_, v_, static_cast<slong>(k));
  return r;
}

FlintRatPoly FlintRatPoly::truncated(int64_t n) const {
  FlintRatPoly r;
  // No terms lie below x^0, so a length of zero or less gives the zero polynomial instead of a
  // contract failure, unlike the series operations.
  if (n <= 0) return r;
  fmpq_poly_set(r.v_, v_);
  fmpq_poly_truncate(r.v_, static_cast<slong>(n));
  return r;
}

namespace {

void require_length(int64_t n) {
  if (n < 1) contract_fail("FlintRatPoly: a series length below 1");
}

}  // namespace

FlintRatPoly FlintRatPoly::mullow(const FlintRatPoly& a, const FlintRatPoly& b, int64_t n) {
  require_length(n);
  FlintRatPoly r;
  fmpq_poly_mullow(r.v_, a.v_, b.v_, static_cast<slong>(n));
  return r;
}

FlintRatPoly FlintRatPoly::inv_series(const FlintRatPoly& a, int64_t n) {
  require_length(n);
  if (a.coefficient_is_zero(0)) contract_fail("FlintRatPoly::inv_series: the constant term is zero");
  FlintRatPoly r;
  fmpq_poly_inv_series(r.v_, a.v_, static_cast<slong>(n));
  return r;
}

FlintRatPoly FlintRatPoly::pow_trunc(const FlintRatPoly& a, uint64_t e, int64_t n) {
  require_length(n);
  FlintRatPoly r;
  fmpq_poly_pow_trunc(r.v_, a.v_, static_cast<ulong>(e), static_cast<slong>(n));
  return r;
}

namespace {

using SeriesKernel = void (*)(fmpz*, fmpz_t, const fmpz*, const fmpz_t, slong, slong);

// FLINT's atan and asin series square their argument to the series' length
// as if it had that many coefficients: an argument shorter than the series
// (10^20·x to order 6) was read past its last coefficient, and a multi-limb
// coefficient met there is a pointer into foreign memory. The argument is
// handed over padded with zeros to the series' length, in a polynomial that
// owns the padding. n > 0 and a is not 0 (its constant term is 0).
void padded_series(SeriesKernel kernel, fmpq_poly_struct* out, const fmpq_poly_struct* a, slong n) {
  FlintRatPoly padded;
  fmpq_poly_struct* p = padded.get_mutable();
  fmpq_poly_fit_length(p, n);  // the coefficients past the argument's are 0
  // An argument longer than the series is cut to n terms; a shorter one, such as 10^20·x with n =
  // 6, copies 2 and leaves 4 zero slots.
  const slong used = std::min(a->length, n);
  _fmpz_vec_set(p->coeffs, a->coeffs, used);
  fmpz_set(p->den, a->den);
  _fmpq_poly_set_length(p, used);
  fmpq_poly_fit_length(out, n);
  // Both lengths are passed as n, which the padding makes valid to read.
  kernel(out->coeffs, out->den, p->coeffs, p->den, n, n);
  // The kernel may leave zeros at the top, which canonicalising strips: atan(x) to n = 3 is 0, 1,
  // 0 and ends with length 2.
  _fmpq_poly_set_length(out, n);
  fmpq_poly_canonicalise(out);
}

}  // namespace

FlintRatPoly FlintRatPoly::function_series(Series f, const FlintRatPoly& a, int64_t n) {
  require_length(n);
  const bool at_one = expands_at_one(f);
  // Canonical form: the constant term is 1 exactly when its numerator is the
  // common denominator.
  const bool constant_ok =
      at_one ? fmpq_poly_length(a.v_) > 0 && fmpz_equal(fmpq_poly_numref(a.v_), fmpq_poly_denref(a.v_))
             : a.coefficient_is_zero(0);
  if (!constant_ok) contract_fail("FlintRatPoly::function_series: the constant term is not the expansion point");
  FlintRatPoly r;
  const slong len = static_cast<slong>(n);
  switch (f) {
    case Series::Exp: fmpq_poly_exp_series(r.v_, a.v_, len); break;
    case Series::Log: fmpq_poly_log_series(r.v_, a.v_, len); break;
    case Series::Sin: fmpq_poly_sin_series(r.v_, a.v_, len); break;
    case Series::Cos: fmpq_poly_cos_series(r.v_, a.v_, len); break;
    case Series::Tan: fmpq_poly_tan_series(r.v_, a.v_, len); break;
    case Series::Sinh: fmpq_poly_sinh_series(r.v_, a.v_, len); break;
    case Series::Cosh: fmpq_poly_cosh_series(r.v_, a.v_, len); break;
    case Series::Tanh: fmpq_poly_tanh_series(r.v_, a.v_, len); break;
    // atan(0) and asin(0) are 0, which FLINT's kernels do not take.
    case Series::Atan:
      // Skipping the call leaves r as constructed, the zero polynomial, which is the right series.
      if (!a.is_zero()) padded_series(_fmpq_poly_atan_series, r.v_, a.v_, len);
      break;
    case Series::Asin:
      if (!a.is_zero()) padded_series(_fmpq_poly_asin_series, r.v_, a.v_, len);
      break;
  }
  return r;
}

// When a has lower degree than b, the quotient is zero and the remainder is a. Dividing x² + 1 by
// 2x gives x/2 and 1.
FlintRatPoly::DivRem FlintRatPoly::divrem(const FlintRatPoly& a, const FlintRatPoly& b) {
  if (b.is_zero()) contract_fail("division by the zero polynomial");
  DivRem r;
  fmpq_poly_divrem(r.quotient.v_, r.remainder.v_, a.v_, b.v_);
  return r;
}

// Zero operands are accepted here, unlike in xgcd. The result is monic whatever the scaling: 2x² −
// 2 and 4x + 4 give x + 1.
FlintRatPoly FlintRatPoly::gcd(const FlintRatPoly& a, const FlintRatPoly& b) {
  FlintRatPoly r;
  fmpq_poly_gcd(r.v_, a.v_, b.v_);
  return r;
}

FlintRatPoly::XGcd FlintRatPoly::xgcd(const FlintRatPoly& a, const FlintRatPoly& b) {
  if (a.is_zero() || b.is_zero()) contract_fail("FlintRatPoly::xgcd: both operands must be nonzero");
  XGcd r;
  fmpq_poly_xgcd(r.g.v_, r.s.v_, r.t.v_, a.v_, b.v_);
  return r;
}

}  // namespace quorvane
