#include "core/roots/refine_root.hpp"

#include <algorithm>

#include "core/errors/area_error.hpp"
#include "core/roots/real_roots.hpp"

namespace quorvane {

namespace {

int sign_at(const FlintPoly& p, const BigRat& x) {
  return p.sign_at(fmpz_from_integer(x.numerator()), fmpz_from_integer(x.denominator()));
}

ArbBall hull(const BigRat& lo, const BigRat& hi, uint32_t prec) {
  return ArbBall::from_endpoints(BigFloat::from_rational(lo, prec, Round::Down),
                                 BigFloat::from_rational(hi, prec, Round::Up), prec);
}

[[noreturn]] void not_isolating(const RootInterval& interval) {
  throw RealRootError(RealRootErrorKind::NotIsolating,
                      "interval " + interval.to_string() + " does not isolate a root of the polynomial (E-ROOT-004)");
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
  if (interval.is_exact()) return hull(interval.lo, interval.lo, w);
  if (poly.is_zero()) return hull(interval.lo, interval.hi, w);
  RootBisection b(squarefree_primitive_part(poly), interval);
  while (!b.narrower_than(prec)) {
    if (b.halve()) break;
  }
  return hull(b.lo(), b.hi(), w);
}

}  // namespace quorvane
