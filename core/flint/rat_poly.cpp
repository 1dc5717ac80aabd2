#include "core/flint/rat_poly.hpp"

#include <flint/fmpz.h>

#include "core/base/contract.hpp"

namespace quorvane {

FlintRatPoly FlintRatPoly::from_rationals(std::span<const BigRat> coeffs) {
  FlintRatPoly r;
  size_t n = coeffs.size();
  while (n > 0 && coeffs[n - 1].is_zero()) --n;
  if (n == 0) return r;
  // FLINT holds an integer numerator polynomial over one common denominator.
  BigInt den(1);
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
    mpz_divexact(scaled.get_mutable(), den.get(), mpq_denref(coeffs[i].get()));
    mpz_mul(scaled.get_mutable(), scaled.get(), mpq_numref(coeffs[i].get()));
    fmpz_set_mpz(fmpq_poly_numref(r.v_) + i, scaled.get());
  }
  fmpz_set_mpz(fmpq_poly_denref(r.v_), den.get());
  _fmpq_poly_set_length(r.v_, static_cast<slong>(n));
  fmpq_poly_canonicalise(r.v_);
  return r;
}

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

FlintRatPoly::DivRem FlintRatPoly::divrem(const FlintRatPoly& a, const FlintRatPoly& b) {
  if (b.is_zero()) contract_fail("division by the zero polynomial");
  DivRem r;
  fmpq_poly_divrem(r.quotient.v_, r.remainder.v_, a.v_, b.v_);
  return r;
}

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
