#include "core/algebra/rational_field.hpp"

#include <algorithm>
#include <span>

#include "core/algebra/field_pow.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/flint/rat_poly.hpp"

namespace quorvane {

namespace {

// The r-th root of n ≥ 0 when n is an r-th power.
std::optional<BigInt> exact_integer_root(const BigInt& n, uint64_t r) {
  if (n.is_zero() || n == 1 || r == 1) return n;
  // Newton's iteration from above: x ← ((r − 1)·x + n / x^(r−1)) / r.
  const BigInt rr = BigInt::from_u64(r);
  BigInt x(1);
  x.mul_2exp((n.to_string(2).size() + r - 1) / r);
  for (;;) {
    BigInt next = BigInt::tdiv(x * BigInt::from_u64(r - 1) + BigInt::tdiv(n, BigInt::pow(x, r - 1)), rr);
    if (next >= x) break;
    x = std::move(next);
  }
  if (BigInt::pow(x, r) != n) return std::nullopt;
  return x;
}

}  // namespace

std::optional<BigRat> exact_rational_power(const BigRat& b, const BigRat& q) {
  if (b.sign() <= 0 || !q.denominator().fits_u64() || q.denominator() > 64) return std::nullopt;
  const uint64_t r = q.denominator().to_u64();
  std::optional<BigInt> n = exact_integer_root(b.numerator(), r);
  std::optional<BigInt> d = exact_integer_root(b.denominator(), r);
  if (!n || !d || !q.numerator().fits_i64()) return std::nullopt;
  const int64_t p = q.numerator().to_i64();
  BigRat root(*n, *d);
  if (p < 0) root.invert();
  const uint64_t e = p < 0 ? uint64_t(0) - static_cast<uint64_t>(p) : static_cast<uint64_t>(p);
  return field_pow(RationalField{}, root, e);
}


BigRat RationalField::pow(const BigRat& a, uint64_t n) const {
  // |num|^n has more than n·(bits − 1) bits, and so has den^n: refuse by that
  // lower bound, before GMP is asked for the power.
  const double lower = static_cast<double>(n) * (static_cast<double>(a.numerator_bits() - 1) +
                                                 static_cast<double>(a.denominator_bits() - 1));
  check_result_bits(lower, "power");
  return BigRat::pow(a, n);
}

namespace {

FlintRatPoly to_flint(const QPoly& p) { return FlintRatPoly::from_rationals(std::span<const BigRat>(p)); }

}  // namespace

std::optional<QPoly> RationalField::poly_mul_kernel(const QPoly& a, const QPoly& b) const {
  if (std::min(a.size(), b.size()) < kFlintMulLength) return std::nullopt;
  return (to_flint(a) * to_flint(b)).to_rationals();
}

std::optional<PolyDivRem<RationalField>> RationalField::poly_divrem_kernel(const QPoly& a, const QPoly& b) const {
  if (a.size() - b.size() + 1 < kFlintDivisionLength || b.size() < kFlintDivisionLength) return std::nullopt;
  FlintRatPoly::DivRem d = FlintRatPoly::divrem(to_flint(a), to_flint(b));
  return PolyDivRem<RationalField>{d.quotient.to_rationals(), d.remainder.to_rationals()};
}

std::optional<QPoly> RationalField::poly_gcd_kernel(const QPoly& a, const QPoly& b) const {
  if (std::max(a.size(), b.size()) < kFlintGcdLength) return std::nullopt;
  return FlintRatPoly::gcd(to_flint(a), to_flint(b)).to_rationals();
}

std::optional<PolyXgcd<RationalField>> RationalField::poly_xgcd_kernel(const QPoly& a, const QPoly& b) const {
  if (std::max(a.size(), b.size()) < kFlintGcdLength) return std::nullopt;
  FlintRatPoly::XGcd x = FlintRatPoly::xgcd(to_flint(a), to_flint(b));
  // The cofactors of least degree are unique; take FLINT's only when they are
  // those, else let the Euclidean algorithm find them.
  const int64_t dg = x.g.degree();
  const int64_t da = static_cast<int64_t>(a.size()) - 1, db = static_cast<int64_t>(b.size()) - 1;
  if (x.s.degree() >= std::max<int64_t>(db - dg, 0) && !x.s.is_zero()) return std::nullopt;
  if (x.t.degree() >= std::max<int64_t>(da - dg, 0) && !x.t.is_zero()) return std::nullopt;
  return PolyXgcd<RationalField>{x.g.to_rationals(), x.s.to_rationals(), x.t.to_rationals()};
}

}  // namespace quorvane
