/*
 * Implements dense univariate polynomials with rational coefficients, stored by ascending power,
 * so that index k holds the coefficient of x^k. The zero polynomial is the empty vector, and the
 * last stored coefficient is meant to be nonzero. Arithmetic passes the coefficient vectors with
 * the shared field kQ to generic poly_ routines and wraps what they return without trimming it
 * again; coefficients from outside go through normalize first.
 */
#include "core/matrix/rat_uni_poly.hpp"

#include <utility>

#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

namespace {

const RationalField kQ{};

}  // namespace

// Strips zeros from the high end only: {1, 2, 0} becomes 1 + 2x, and an all-zero vector becomes
// empty. Inner zeros stay, since position encodes the power.
RatUniPoly RatUniPoly::normalize(std::vector<BigRat> coeffs) {
  while (!coeffs.empty() && coeffs.back().is_zero()) coeffs.pop_back();
  return RatUniPoly(std::move(coeffs));
}

RatUniPoly RatUniPoly::from_slice(std::span<const BigRat> coeffs) {
  return normalize(std::vector<BigRat>(coeffs.begin(), coeffs.end()));
}

RatUniPoly RatUniPoly::constant(const BigRat& c) {
  // Storing {0} would leave a zero leading coefficient, so zero maps to the empty vector.
  if (c.is_zero()) return RatUniPoly();
  return RatUniPoly(std::vector<BigRat>{c});
}

RatUniPoly RatUniPoly::one() { return RatUniPoly(std::vector<BigRat>{BigRat::from_i64(1)}); }

RatUniPoly RatUniPoly::x() { return RatUniPoly(std::vector<BigRat>{BigRat(), BigRat::from_i64(1)}); }

BigRat RatUniPoly::lc() const { return coeffs_.empty() ? BigRat() : coeffs_.back(); }

RatUniPoly RatUniPoly::add(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(poly_add(kQ, p.coeffs_, q.coeffs_));
}

RatUniPoly RatUniPoly::sub(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(poly_sub(kQ, p.coeffs_, q.coeffs_));
}

RatUniPoly RatUniPoly::mul(const RatUniPoly& p, const RatUniPoly& q) {
  return RatUniPoly(poly_mul(kQ, p.coeffs_, q.coeffs_));
}

// Leaves both operands as the zero polynomial. The product is complete before either is cleared,
// so p and q may even be the same object.
RatUniPoly RatUniPoly::mul(RatUniPoly&& p, RatUniPoly&& q) {
  RatUniPoly r = mul(static_cast<const RatUniPoly&>(p), static_cast<const RatUniPoly&>(q));
  p.coeffs_.clear();
  q.coeffs_.clear();
  return r;
}

RatUniPoly RatUniPoly::scale(const RatUniPoly& p, const BigRat& c) {
  return RatUniPoly(poly_scale(kQ, p.coeffs_, c));
}

RatUniPoly RatUniPoly::neg(const RatUniPoly& p) { return RatUniPoly(poly_neg(kQ, p.coeffs_)); }

RatUniPolyDivRem RatUniPoly::divrem(const RatUniPoly& a, const RatUniPoly& b) {
  if (b.is_zero()) contract_fail("assertion failed: !b.is_zero()");
  PolyDivRem<RationalField> d = poly_divrem(kQ, a.coeffs_, b.coeffs_);
  return RatUniPolyDivRem{RatUniPoly(std::move(d.quotient)), RatUniPoly(std::move(d.remainder))};
}

RatUniPoly RatUniPoly::exquo(const RatUniPoly& a, const RatUniPoly& b) {
  RatUniPolyDivRem d = divrem(a, b);
  // Dividing x^2 - 1 by x - 1 passes with quotient x + 1; x^2 + 1 leaves remainder 2 and fails.
  if (!d.remainder.is_zero()) contract_fail("RatUniPoly::exquo: not divisible");
  return std::move(d.quotient);
}

RatUniPoly RatUniPoly::gcd(const RatUniPoly& a, const RatUniPoly& b) {
  std::optional<QPoly> g = poly_try_gcd(kQ, a.coeffs_, b.coeffs_);
  // Every nonzero rational is invertible, so the gcd over Q always exists.
  if (!g) contract_fail("RatUniPoly::gcd: a nonzero rational is invertible");
  return RatUniPoly(std::move(*g));
}

RatUniPolyXgcd RatUniPoly::xgcd(const RatUniPoly& a, const RatUniPoly& b) {
  // The remainder sequence of (0, 0) is empty; the cofactors are those of its
  // last step, b = 0·a + 1·b.
  if (a.is_zero() && b.is_zero()) return RatUniPolyXgcd{RatUniPoly(), one(), RatUniPoly()};
  PolyXgcd<RationalField> x = poly_xgcd(kQ, a.coeffs_, b.coeffs_);
  return RatUniPolyXgcd{RatUniPoly(std::move(x.s)), RatUniPoly(std::move(x.t)), RatUniPoly(std::move(x.g))};
}

std::string RatUniPoly::to_string() const {
  if (coeffs_.empty()) return "0";
  std::string out;
  // The test precedes the decrement, so the unsigned k runs from size - 1 down to 0 without
  // wrapping.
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
    // A coefficient of magnitude 1 is printed only as the constant term: {-1/2, -1, 1} gives "x^2
    // - x - 1/2".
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
