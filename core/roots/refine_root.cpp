#include "core/roots/refine_root.hpp"

#include <algorithm>
#include <string>

#include "core/algebra/size_caps.hpp"
#include "core/errors/area_error.hpp"
#include "core/roots/real_roots.hpp"

namespace quorvane {

namespace {

int sign_at(const FlintPoly& p, const BigRat& x) {
  return p.sign_at(fmpz_from_integer(x.numerator()), fmpz_from_integer(x.denominator()));
}

// The ball of precision prec around [lo, hi]: its ends are read 64 bits
// finer than the ball, so the ball's width is the interval's and the
// rounding of its midpoint, not an outward rounding of each end besides.
ArbBall hull(const BigRat& lo, const BigRat& hi, uint32_t prec) {
  const mpfr_prec_t fine = static_cast<mpfr_prec_t>(prec) + 64;
  return ArbBall::from_endpoints(BigFloat::from_rational(lo, fine, Round::Down),
                                 BigFloat::from_rational(hi, fine, Round::Up), prec);
}

[[noreturn]] void not_isolating(const RootInterval& interval) {
  throw RealRootError(RealRootErrorKind::NotIsolating,
                      "interval " + interval.to_string() + " does not isolate a root of the polynomial (E-ROOT-004)");
}

// c·x^k for every coefficient of p: the coefficient of x^k times c^k, or
// times c^(n - k) with `from_top` (n the degree).
FlintPoly scale_powers(FlintPoly p, const FlintInteger& c, bool from_top) {
  const slong n = p.degree();
  FlintInteger power = FlintInteger::from_i64(1);
  for (slong i = 0; i <= n; ++i) {
    fmpz* coeff = p.get_mutable()->coeffs + (from_top ? n - i : i);
    fmpz_mul(coeff, coeff, power.get());
    fmpz_mul(power.get_mutable(), power.get(), c.get());
  }
  return p;
}

// The number of roots of the squarefree q in the open interval (lo, hi),
// lo < hi. With lo = a/b and hi - lo = e/f, x = (af + eb·y)/(bf) carries
// (0, 1) onto (lo, hi) and y = 1/(1 + t) carries (0, +inf) onto (0, 1): the
// roots counted are the positive roots of the image, which Descartes' rule
// bounds by its sign variations, exactly when they are 0 or 1; otherwise
// they are isolated and counted. The image's coefficients are about n times
// the ends' bits long: past the size cap of powers it is refused (E-ROOT-003).
uint64_t roots_inside(const FlintPoly& q, const BigRat& lo, const BigRat& hi) {
  const BigRat width = hi - lo;
  const FlintInteger a = fmpz_from_integer(lo.numerator()), b = fmpz_from_integer(lo.denominator());
  const FlintInteger e = fmpz_from_integer(width.numerator()), f = fmpz_from_integer(width.denominator());
  const double n = static_cast<double>(q.degree());
  const double bits = (n + 1.0) * (static_cast<double>(q.max_bits()) + n * (static_cast<double>(
      fmpz_bits(a.get()) + fmpz_bits(b.get()) + fmpz_bits(e.get()) + fmpz_bits(f.get())) + 2.0));
  if (bits > static_cast<double>(kMaxPowerBits)) {
    throw RealRootError(RealRootErrorKind::WorkLimit,
                        "refine_root: checking that the interval isolates one root of this degree-" +
                            std::to_string(q.degree()) + " polynomial would need about " + bits_estimate_text(bits) +
                            " bits, above the cap of " + std::to_string(kMaxPowerBits) + " bits (E-ROOT-003)");
  }
  FlintInteger bf, af, eb;
  fmpz_mul(bf.get_mutable(), b.get(), f.get());
  fmpz_mul(af.get_mutable(), a.get(), f.get());
  fmpz_mul(eb.get_mutable(), e.get(), b.get());
  // (bf)^n q(z/(bf)), shifted by af and scaled by eb: roots in (0, 1).
  const FlintPoly in_unit = scale_powers(scale_powers(q, bf, true).taylor_shift(af), eb, false).primitive_part();
  FlintPoly image = in_unit.reverse().taylor_shift(FlintInteger::from_i64(1));
  image = image.shift_right(image.valuation());  // hi itself a root: t = 0
  const uint64_t variations = image.sign_variations();
  if (variations <= 1) return variations;
  return isolation_core(image).size();
}

}  // namespace

RootBisection::RootBisection(FlintPoly q, const RootInterval& interval)
    : q_(std::move(q)), lo_(interval.lo), hi_(interval.hi) {
  if (!(lo_ < hi_)) not_isolating(interval);
  // q is squarefree, so at a root end the derivative is nonzero and gives the
  // sign on the interval's side.
  const FlintPoly dq = q_.derivative();
  left_sign_ = sign_at(q_, lo_);
  lo_is_root_ = left_sign_ == 0;
  if (lo_is_root_) left_sign_ = sign_at(dq, lo_);
  int right = sign_at(q_, hi_);
  hi_is_root_ = right == 0;
  if (hi_is_root_) right = -sign_at(dq, hi_);
  if (left_sign_ == 0 || right == 0 || left_sign_ == right) not_isolating(interval);
}

bool RootBisection::halve() {
  if (exact()) return true;
  BigRat mid = lo_ + hi_;
  mid *= BigRat(BigInt(1), BigInt(2));
  const int s = sign_at(q_, mid);
  if (s == 0) {
    lo_ = mid;
    hi_ = std::move(mid);
    lo_is_root_ = hi_is_root_ = false;
    return true;
  }
  if (s == left_sign_) {
    lo_ = std::move(mid);
    lo_is_root_ = false;
  } else {
    hi_ = std::move(mid);
    hi_is_root_ = false;
  }
  return false;
}

bool RootBisection::narrower_than(uint64_t bits) const {
  if (lo_.sign() < 0 && hi_.sign() > 0) return false;
  BigInt scale(int64_t{1});
  scale.mul_2exp(bits);
  BigRat width = hi_ - lo_;
  width *= scale;
  return width <= std::max(lo_.abs(), hi_.abs());
}

ArbBall refine_root(const FlintPoly& poly, const RootInterval& interval, uint32_t prec) {
  const uint32_t w = std::max<uint32_t>(53, prec);
  check_ball_precision(w);
  if (interval.lo > interval.hi) not_isolating(interval);
  if (poly.is_zero()) return hull(interval.lo, interval.hi, w);
  if (interval.is_exact()) {
    if (sign_at(poly, interval.lo) != 0) not_isolating(interval);
    return hull(interval.lo, interval.lo, w);
  }
  FlintPoly q = squarefree_primitive_part(poly);
  if (roots_inside(q, interval.lo, interval.hi) != 1) not_isolating(interval);
  RootBisection b(std::move(q), interval);
  // Eight bits past prec: the ball's width is then the rounding of its
  // midpoint to w bits, with a 2^-(prec + 6) of the root at most besides.
  while (!b.narrower_than(uint64_t{prec} + 8)) {
    if (b.halve()) break;
  }
  return hull(b.lo(), b.hi(), w);
}

}  // namespace quorvane
