// Ball enclosures of the elementary functions and the powers.
//
// Two families: Lipschitz enclosures evaluate f at the midpoint (rounded to
// nearest, its error added to the radius) and grow the radius by a bound of
// |f'|; endpoint enclosures evaluate a monotone f at the ends of the ball,
// rounded outward, and take the hull. tan, cosh and abs near zero are endpoint
// forms with extra tests. Every result has the input's precision.
#include <algorithm>
#include <cmath>

#include "core/ball/arb_ball.hpp"
#include "core/ball/rounding.hpp"

namespace quorvane {

namespace ball_detail {

void monotone_ends(mpfr_ptr lower, mpfr_ptr upper, mpfr_srcptr lo, mpfr_srcptr hi, MpfrUnary f, bool increasing) {
  if (increasing) {
    f(lower, lo, MPFR_RNDD);
    f(upper, hi, MPFR_RNDU);
  } else {
    f(lower, hi, MPFR_RNDD);
    f(upper, lo, MPFR_RNDU);
  }
}

void cosh_ends(mpfr_ptr lower, mpfr_ptr upper, mpfr_srcptr lo, mpfr_srcptr hi) {
  if (mpfr_sgn(lo) <= 0 && mpfr_sgn(hi) >= 0) {
    mpfr_set_ui(lower, 1, MPFR_RNDN);
    mpfr_cosh(upper, lo, MPFR_RNDU);
    mpfr_ptr other = scratch(static_cast<uint32_t>(mpfr_get_prec(upper)), 1);
    mpfr_cosh(other, hi, MPFR_RNDU);
    if (mpfr_greater_p(other, upper)) mpfr_set(upper, other, MPFR_RNDU);
  } else if (mpfr_sgn(lo) > 0) {
    mpfr_cosh(lower, lo, MPFR_RNDD);
    mpfr_cosh(upper, hi, MPFR_RNDU);
  } else {
    mpfr_cosh(lower, hi, MPFR_RNDD);
    mpfr_cosh(upper, lo, MPFR_RNDU);
  }
}

int floor_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_rint_floor(r, x, rnd); }
int ceil_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_rint_ceil(r, x, rnd); }
int round_rounded(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_rint_round(r, x, rnd); }
int sign_of(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
  if (mpfr_nan_p(x)) {
    mpfr_set_nan(r);
    return 0;
  }
  return mpfr_set_si(r, mpfr_sgn(x), MPFR_RNDN);
}

}  // namespace ball_detail

namespace {

using ball_detail::MpfrUnary;

// 2/√π rounded up to a double: the derivative bound of erf and erfc. (The
// nearest double, 1.1283791670955126, lies below 2/√π and bounds nothing.)
constexpr double kErfBound = 1.1283791670955128;

// Past 2^20 binary digits of magnitude a reduction modulo π needs megabits of
// π (MPFR computes them in one call, seconds to minutes at 2^30 digits, out
// of Ctrl-C's reach): such an argument of sin or cos gets [−1, 1].
constexpr long kMaxReducedExponent = 1L << 20;

BigFloat new_float(uint32_t p) { return BigFloat(static_cast<mpfr_prec_t>(p)); }

ArbBall lipschitz(const ArbBall& x, MpfrUnary f, double bound) {
  const uint32_t p = x.prec();
  BigFloat m = new_float(p);
  ball_detail::watch_underflow();
  f(m.get_mutable(), x.mid().get(), MPFR_RNDN);
  BigFloat r = new_float(p);
  if (bound == 1.0) {
    mpfr_set(r.get_mutable(), x.rad().get(), MPFR_RNDU);
  } else {
    mpfr_mul_d(r.get_mutable(), x.rad().get(), bound, MPFR_RNDU);
  }
  ball_detail::pad_underflow(r.get_mutable(), m.get());
  ArbBall out = ArbBall::from_parts(std::move(m), std::move(r), p);
  out.add_rounding_error();
  return out;
}

// f increasing: [f(lo) rounded down, f(hi) rounded up]; decreasing swaps.
ArbBall endpoint(const BigFloat& lo, const BigFloat& hi, uint32_t p, MpfrUnary f, bool increasing) {
  BigFloat a = new_float(p), b = new_float(p);
  ball_detail::monotone_ends(a.get_mutable(), b.get_mutable(), lo.get(), hi.get(), f, increasing);
  return ArbBall::from_endpoints(a, b, p);
}

bool below(const BigFloat& v, long bound) { return !v.is_nan() && mpfr_cmp_si(v.get(), bound) < 0; }
bool above(const BigFloat& v, long bound) { return !v.is_nan() && mpfr_cmp_si(v.get(), bound) > 0; }

// The double pole test on one end: within 1e-9 of π/2 + kπ.
bool near_pole(double x) {
  double r = std::fmod(x, 3.141592653589793);
  return std::fabs(std::fabs(r) - 1.5707963267948966) < 1e-9;
}

// True when some pole π/2 + kπ may lie in [lo, hi]. With n(x) = x/π − 1/2 the
// interval is pole-free exactly when n(lo) and n(hi) lie strictly between the
// same two consecutive integers; n is evaluated with outward rounding at a
// precision that covers the magnitude of the ends.
bool may_contain_pole(const BigFloat& lo, const BigFloat& hi, uint32_t p) {
  if (mpfr_inf_p(lo.get()) || mpfr_inf_p(hi.get())) return true;
  long e = 0;
  if (!mpfr_zero_p(lo.get())) e = std::max(e, static_cast<long>(mpfr_get_exp(lo.get())));
  if (!mpfr_zero_p(hi.get())) e = std::max(e, static_cast<long>(mpfr_get_exp(hi.get())));
  // Past 2^20 binary digits of magnitude the reduction modulo π would need
  // megabits of π: treat such a ball as possibly holding a pole.
  if (e > kMaxReducedExponent) return true;
  const mpfr_prec_t wp = static_cast<mpfr_prec_t>(p) + e + 32;
  BigFloat pi_down(wp), pi_up(wp), nlo(wp), nhi(wp);
  mpfr_const_pi(pi_down.get_mutable(), MPFR_RNDD);
  mpfr_const_pi(pi_up.get_mutable(), MPFR_RNDU);
  // Lower bound of lo/π and upper bound of hi/π.
  mpfr_div(nlo.get_mutable(), lo.get(), mpfr_sgn(lo.get()) >= 0 ? pi_up.get() : pi_down.get(), MPFR_RNDD);
  mpfr_div(nhi.get_mutable(), hi.get(), mpfr_sgn(hi.get()) >= 0 ? pi_down.get() : pi_up.get(), MPFR_RNDU);
  mpfr_sub_d(nlo.get_mutable(), nlo.get(), 0.5, MPFR_RNDD);
  mpfr_sub_d(nhi.get_mutable(), nhi.get(), 0.5, MPFR_RNDU);
  if (mpfr_integer_p(nlo.get())) return true;
  BigFloat k(wp);
  mpfr_floor(k.get_mutable(), nlo.get());
  mpfr_add_ui(k.get_mutable(), k.get(), 1, MPFR_RNDN);
  return mpfr_cmp(nhi.get(), k.get()) >= 0;
}

// An argument whose ball spans a whole period (a radius of 4 or more), or
// past 2^20 binary digits of magnitude: sin and cos take every value of
// [−1, 1] on it, or would need megabits of π to tell. Such a ball gets
// [−1, 1] without the midpoint's sine, which for a number of a million bits
// costs a reduction modulo π at that length however few bits are asked.
bool too_large_to_reduce(const ArbBall& x) {
  const BigFloat& m = x.mid();
  if (x.rad().is_finite() && mpfr_cmp_ui(x.rad().get(), 4) >= 0) return true;
  return m.is_finite() && !mpfr_zero_p(m.get()) && mpfr_get_exp(m.get()) > kMaxReducedExponent;
}

std::optional<ArbBall> sine_like(const ArbBall& x, MpfrUnary f) {
  if (!too_large_to_reduce(x)) return lipschitz(x, f, 1.0);
  BigFloat minus_one = new_float(x.prec()), one = new_float(x.prec());
  mpfr_set_si(minus_one.get_mutable(), -1, MPFR_RNDN);
  mpfr_set_si(one.get_mutable(), 1, MPFR_RNDN);
  return ArbBall::from_endpoints(minus_one, one, x.prec());
}

}  // namespace

std::optional<ArbBall> ArbBall::sin() const { return sine_like(*this, mpfr_sin); }
std::optional<ArbBall> ArbBall::cos() const { return sine_like(*this, mpfr_cos); }
std::optional<ArbBall> ArbBall::erf() const { return lipschitz(*this, mpfr_erf, kErfBound); }
std::optional<ArbBall> ArbBall::erfc() const { return lipschitz(*this, mpfr_erfc, kErfBound); }

std::optional<ArbBall> ArbBall::exp() const { return endpoint(lo(), hi(), prec_, mpfr_exp, true); }

std::optional<ArbBall> ArbBall::log() const {
  BigFloat l = lo();
  if (!l.is_nan() && mpfr_sgn(l.get()) <= 0) return std::nullopt;
  return endpoint(l, hi(), prec_, mpfr_log, true);
}

std::optional<ArbBall> ArbBall::sqrt() const {
  BigFloat l = lo();
  if (below(l, 0)) return std::nullopt;
  return endpoint(l, hi(), prec_, mpfr_sqrt, true);
}

std::optional<ArbBall> ArbBall::asin() const {
  BigFloat l = lo(), h = hi();
  if (below(l, -1) || above(h, 1)) return std::nullopt;
  return endpoint(l, h, prec_, mpfr_asin, true);
}

std::optional<ArbBall> ArbBall::acos() const {
  BigFloat l = lo(), h = hi();
  if (below(l, -1) || above(h, 1)) return std::nullopt;
  return endpoint(l, h, prec_, mpfr_acos, false);
}

std::optional<ArbBall> ArbBall::atan() const { return endpoint(lo(), hi(), prec_, mpfr_atan, true); }
std::optional<ArbBall> ArbBall::sinh() const { return endpoint(lo(), hi(), prec_, mpfr_sinh, true); }
std::optional<ArbBall> ArbBall::tanh() const { return endpoint(lo(), hi(), prec_, mpfr_tanh, true); }
std::optional<ArbBall> ArbBall::floor() const { return endpoint(lo(), hi(), prec_, ball_detail::floor_rounded, true); }
std::optional<ArbBall> ArbBall::ceil() const { return endpoint(lo(), hi(), prec_, ball_detail::ceil_rounded, true); }
std::optional<ArbBall> ArbBall::round() const { return endpoint(lo(), hi(), prec_, ball_detail::round_rounded, true); }
std::optional<ArbBall> ArbBall::sign() const {
  if (is_exact() && mid_.is_zero()) return zero(prec_);
  return endpoint(lo(), hi(), prec_, ball_detail::sign_of, true);
}

namespace {

// The ball of f over the box, for f non-decreasing in each argument: its
// value at the lower corner to its value at the upper one.
std::optional<ArbBall> monotone_pair(const ArbBall& a, const ArbBall& b, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
  if (a.has_nan() || b.has_nan()) return std::nullopt;
  const uint32_t p = std::max(a.prec(), b.prec());
  BigFloat lower = new_float(p), upper = new_float(p);
  f(lower.get_mutable(), a.lo().get(), b.lo().get(), MPFR_RNDD);
  f(upper.get_mutable(), a.hi().get(), b.hi().get(), MPFR_RNDU);
  return ArbBall::from_endpoints(lower, upper, p);
}

}  // namespace

std::optional<ArbBall> min_enclosure(const ArbBall& a, const ArbBall& b) { return monotone_pair(a, b, mpfr_min); }
std::optional<ArbBall> max_enclosure(const ArbBall& a, const ArbBall& b) { return monotone_pair(a, b, mpfr_max); }

namespace ball_detail {

bool tan_ends(mpfr_ptr lower, mpfr_ptr upper, const BigFloat& lo, const BigFloat& hi, uint32_t prec,
              bool within_1e9_is_a_pole) {
  if (within_1e9_is_a_pole &&
      (near_pole(mpfr_get_d(lo.get(), MPFR_RNDN)) || near_pole(mpfr_get_d(hi.get(), MPFR_RNDN)))) {
    return false;
  }
  if (!lo.is_nan() && !hi.is_nan() && may_contain_pole(lo, hi, prec)) return false;
  mpfr_tan(lower, lo.get(), MPFR_RNDD);
  mpfr_tan(upper, hi.get(), MPFR_RNDU);
  return !mpfr_greater_p(lower, upper);
}

}  // namespace ball_detail

std::optional<ArbBall> ArbBall::tan() const {
  BigFloat a = new_float(prec_), b = new_float(prec_);
  if (!ball_detail::tan_ends(a.get_mutable(), b.get_mutable(), lo(), hi(), prec_, true)) return std::nullopt;
  return from_endpoints(a, b, prec_);
}

std::optional<ArbBall> ArbBall::cosh() const {
  BigFloat l = lo(), h = hi();
  BigFloat lower = new_float(prec_), upper = new_float(prec_);
  if (l.is_nan() || h.is_nan()) return from_endpoints(l, h, prec_);
  ball_detail::cosh_ends(lower.get_mutable(), upper.get_mutable(), l.get(), h.get());
  return from_endpoints(lower, upper, prec_);
}

std::optional<ArbBall> ArbBall::abs() const {
  BigFloat l = lo(), h = hi();
  if (!l.is_nan() && !h.is_nan() && mpfr_sgn(l.get()) <= 0 && mpfr_sgn(h.get()) >= 0) {
    // [0, M]: halving is exact, so mid ± rad is exactly that interval.
    BigFloat m = new_float(prec_);
    mpfr_neg(l.get_mutable(), l.get(), MPFR_RNDN);
    mpfr_max(m.get_mutable(), l.get(), h.get(), MPFR_RNDU);
    mpfr_div_2ui(m.get_mutable(), m.get(), 1, MPFR_RNDU);
    BigFloat r(m);
    return from_parts(std::move(m), std::move(r), prec_);
  }
  BigFloat m = new_float(prec_);
  mpfr_abs(m.get_mutable(), mid_.get(), MPFR_RNDN);
  ArbBall out = from_parts(std::move(m), BigFloat(rad_), prec_);
  out.add_rounding_error();
  return out;
}

std::optional<ArbBall> ArbBall::pow_int(int64_t n) const {
  if (n == 0) return from_f64(1.0, prec_);
  // The magnitude as unsigned: −2^63 becomes 2^63.
  uint64_t e = n > 0 ? static_cast<uint64_t>(n) : uint64_t(0) - static_cast<uint64_t>(n);
  ArbBall acc = from_f64(1.0, prec_);
  ArbBall base = clone();
  while (true) {
    if (e & 1) acc.mul_assign(base);
    e >>= 1;
    if (e == 0) break;
    base.mul_assign(base);
  }
  if (n > 0) return acc;
  if (acc.contains_zero()) return std::nullopt;  // 1/0 may lie inside: no enclosure, as for division
  return div(from_f64(1.0, prec_), std::move(acc));
}

std::optional<ArbBall> ArbBall::pow(const ArbBall& exponent) const {
  const uint32_t p = prec_;
  if (has_nan() || exponent.has_nan()) return std::nullopt;
  BigFloat lb = lo(), hb = hi();
  if (mpfr_zero_p(lb.get())) mpfr_set_zero(lb.get_mutable(), 1);  // no −0 corners
  if (mpfr_zero_p(hb.get())) mpfr_set_zero(hb.get_mutable(), 1);
  const bool negative_base = mpfr_sgn(lb.get()) < 0;
  // A negative base has a real power only at an integer exponent, and an
  // exponent ball that is not exact holds other points too: no real value
  // there, so no enclosure (a bounded function of it would be finite).
  if (negative_base && !exponent.is_exact()) return std::nullopt;
  BigFloat le = exponent.lo(), he = exponent.hi();
  BigFloat lower = new_float(p), upper = new_float(p), t = new_float(p);

  if (negative_base) {
    const BigFloat& v = exponent.mid();
    if (!mpfr_integer_p(v.get())) return std::nullopt;  // a real power of a negative number
    if (mpfr_zero_p(v.get())) return from_f64(1.0, p);
    if (mpfr_sgn(hb.get()) > 0) {  // the base straddles 0
      if (mpfr_sgn(v.get()) < 0) return std::nullopt;  // the pole at 0, as for division
      BigFloat half(v);
      mpfr_div_2ui(half.get_mutable(), half.get(), 1, MPFR_RNDN);
      const bool even = mpfr_integer_p(half.get()) != 0;
      mpfr_pow(upper.get_mutable(), lb.get(), v.get(), MPFR_RNDU);
      mpfr_pow(t.get_mutable(), hb.get(), v.get(), MPFR_RNDU);
      if (mpfr_greater_p(t.get(), upper.get())) mpfr_set(upper.get_mutable(), t.get(), MPFR_RNDU);
      if (even) {
        mpfr_set_zero(lower.get_mutable(), 1);
      } else {
        mpfr_pow(lower.get_mutable(), lb.get(), v.get(), MPFR_RNDD);
      }
      return from_endpoints(lower, upper, p);
    }
  }

  // x^y is monotone in x on each side of 0 and monotone in y for x > 0, so
  // its extremes over the box lie at the corners.
  const mpfr_srcptr bases[2] = {lb.get(), hb.get()};
  const mpfr_srcptr exps[2] = {le.get(), he.get()};
  bool first = true;
  for (mpfr_srcptr b : bases) {
    for (mpfr_srcptr e : exps) {
      mpfr_pow(t.get_mutable(), b, e, MPFR_RNDD);
      if (t.is_nan()) return std::nullopt;
      if (first || mpfr_less_p(t.get(), lower.get())) mpfr_set(lower.get_mutable(), t.get(), MPFR_RNDD);
      mpfr_pow(t.get_mutable(), b, e, MPFR_RNDU);
      if (t.is_nan()) return std::nullopt;
      if (first || mpfr_greater_p(t.get(), upper.get())) mpfr_set(upper.get_mutable(), t.get(), MPFR_RNDU);
      first = false;
    }
  }
  // An infinite corner is a pole (0 to a negative power), where the power
  // has no value: no enclosure, as for division by a ball holding 0 (the
  // whole line would let an exact 0 factor make the product 0).
  if (mpfr_inf_p(lower.get()) || mpfr_inf_p(upper.get())) return std::nullopt;
  return from_endpoints(lower, upper, p);
}

}  // namespace quorvane
