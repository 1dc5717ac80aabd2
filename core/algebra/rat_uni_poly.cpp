/*
 * Holds a polynomial over Q as a coefficient array without trailing zeros and hands the arithmetic
 * to the qpoly_ functions. The private constructor stores its argument untrimmed, so whatever
 * reaches it must be canonical already: normalize trims first, constant tests for zero, and the
 * operations wrap qpoly_ results as they come. is_zero, degree and equality read the array
 * directly, so a trailing zero would make them wrong.
 */
#include "core/algebra/rat_uni_poly.hpp"

#include <utility>

#include "core/base/contract.hpp"

namespace quorvane {

RatUniPoly RatUniPoly::normalize(QPoly coeffs) { return RatUniPoly(qpoly_trim(std::move(coeffs))); }

RatUniPoly RatUniPoly::from_slice(std::span<const BigRat> coeffs) {
  return normalize(QPoly(coeffs.begin(), coeffs.end()));
}

RatUniPoly RatUniPoly::constant(const BigRat& c) {
  // A stored [0] would have degree 0 and fail is_zero, so zero becomes the empty array.
  if (c.is_zero()) return RatUniPoly();
  return RatUniPoly(QPoly{c});
}

RatUniPoly RatUniPoly::one() { return RatUniPoly(qpoly_one()); }

RatUniPoly RatUniPoly::x() { return RatUniPoly(QPoly{BigRat(), BigRat::from_i64(1)}); }

BigRat RatUniPoly::lc() const { return coeffs_.empty() ? BigRat() : coeffs_.back(); }

RatUniPoly RatUniPoly::add(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(qpoly_add(p.coeffs_, q.coeffs_));
}

RatUniPoly RatUniPoly::sub(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(qpoly_sub(p.coeffs_, q.coeffs_));
}

RatUniPoly RatUniPoly::mul(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(qpoly_mul(p.coeffs_, q.coeffs_));
}

// The product is complete before either operand is cleared, so passing one object as both still
// squares it. Both operands end as the zero polynomial.
RatUniPoly RatUniPoly::mul(RatUniPoly&& p, RatUniPoly&& q) {
  RatUniPoly r = mul(static_cast<const RatUniPoly&>(p), static_cast<const RatUniPoly&>(q));
  p.coeffs_.clear();
  q.coeffs_.clear();
  return r;
}

RatUniPoly RatUniPoly::scale(const RatUniPoly& p, const BigRat& c) { return RatUniPoly(qpoly_scale(p.coeffs_, c)); }

RatUniPoly RatUniPoly::neg(const RatUniPoly& p) { return RatUniPoly(qpoly_neg(p.coeffs_)); }

RatUniPolyDivRem RatUniPoly::divrem(const RatUniPoly& a, const RatUniPoly& b) {
  if (b.is_zero()) contract_fail("assertion failed: !b.is_zero()");
  QPolyDivRem d = qpoly_divrem(a.coeffs_, b.coeffs_);
  return RatUniPolyDivRem{RatUniPoly(std::move(d.quotient)), RatUniPoly(std::move(d.remainder))};
}

RatUniPoly RatUniPoly::compose_linear(const RatUniPoly& p, const BigRat& alpha, const BigRat& beta) {
  return RatUniPoly(qpoly_compose_linear(p.coeffs_, alpha, beta));
}

RatUniPoly RatUniPoly::exquo(const RatUniPoly& a, const RatUniPoly& b) {
  RatUniPolyDivRem d = divrem(a, b);
  // A zero b has already ended in divrem, so only a nonzero remainder is left to refuse.
  if (!d.remainder.is_zero()) contract_fail("RatUniPoly::exquo: not divisible");
  return std::move(d.quotient);
}

RatUniPoly RatUniPoly::gcd(const RatUniPoly& a, const RatUniPoly& b) {
  return RatUniPoly(qpoly_gcd(a.coeffs_, b.coeffs_));
}

RatUniPolyXgcd RatUniPoly::xgcd(const RatUniPoly& a, const RatUniPoly& b) {
  if (a.is_zero() && b.is_zero()) return RatUniPolyXgcd{RatUniPoly(), RatUniPoly(), one()};
  QPolyXgcd x = qpoly_xgcd(a.coeffs_, b.coeffs_);
  return RatUniPolyXgcd{RatUniPoly(std::move(x.g)), RatUniPoly(std::move(x.s)), RatUniPoly(std::move(x.t))};
}

// Signs are written apart from magnitudes, the first term's without spaces. For [-1, 0, -3/2], k =
// 2 gives "-3/2*x^2", k = 1 is skipped and k = 0 appends " - 1".
std::string RatUniPoly::to_string() const {
  if (coeffs_.empty()) return "0";
  std::string out;
  for (size_t k = coeffs_.size(); k-- > 0;) {
    const BigRat& c = coeffs_[k];
    if (c.is_zero()) continue;
    BigRat magnitude = c.abs();
    if (out.empty()) {
      if (c.sign() < 0) out += "-";
    } else {
      out += c.sign() < 0 ? " - " : " + ";
    }
    const bool unit = magnitude.is_one();
    // A magnitude of 1 is left out before x, but a constant term must still print it.
    if (!unit || k == 0) {
      out += magnitude.numerator().to_string();
      if (!magnitude.is_integer()) out += "/" + magnitude.denominator().to_string();
      if (k > 0) out += "*";
    }
    if (k >= 1) out += "x";
    if (k >= 2) out += "^" + std::to_string(k);
  }
  return out;
}

}  // namespace quorvane
