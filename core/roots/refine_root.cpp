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

ArbBall refine_root(const FlintPoly& poly, const RootInterval& interval, uint32_t prec) {
  const uint32_t w = std::max<uint32_t>(53, prec);
  check_ball_precision(w);
  if (interval.lo > interval.hi) not_isolating(interval);
  if (interval.is_exact()) return hull(interval.lo, interval.lo, w);
  if (poly.is_zero()) return hull(interval.lo, interval.hi, w);
  const FlintPoly q = squarefree_primitive_part(poly);
  const FlintPoly dq = q.derivative();
  // The sign of q just right of lo and just left of hi. q is squarefree, so
  // at a root endpoint the derivative is nonzero and gives the side's sign.
  int left = sign_at(q, interval.lo);
  if (left == 0) left = sign_at(dq, interval.lo);
  int right = sign_at(q, interval.hi);
  if (right == 0) right = -sign_at(dq, interval.hi);
  if (left == 0 || right == 0 || left == right) not_isolating(interval);

  BigRat l = interval.lo, h = interval.hi;
  BigRat eps = BigRat::pow(BigRat(BigInt(1), BigInt(2)), prec);
  const BigRat half(BigInt(1), BigInt(2));
  while (h - l > eps) {
    BigRat mid = l + h;
    mid *= half;
    const int s = sign_at(q, mid);
    if (s == 0) return hull(mid, mid, w);
    if (s == left) {
      l = std::move(mid);
    } else {
      h = std::move(mid);
    }
  }
  return hull(l, h, w);
}

}  // namespace quorvane
