// Ball enclosures taken from Arb: the function on an Arb ball holding the
// MPFR ball, read back as the hull of Arb's result at the input's precision.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

#include <flint/flint.h>

#if __FLINT_RELEASE >= 30000
#include <flint/acb.h>
#include <flint/acb_elliptic.h>
#include <flint/arb.h>
#include <flint/arf.h>
#else
#include <acb.h>
#include <acb_elliptic.h>
#include <arb.h>
#include <arf.h>
#endif

#include "core/ball/arb_ball.hpp"
#include "core/ball/extended_interval.hpp"
#include "core/base/polled_call.hpp"
#include "core/flint/arb.hpp"
#include "core/flint/heard_call.hpp"

namespace quorvane {

namespace {

// False for a ball with a NaN or an infinite end: Arb gets no enclosure of it.
bool to_arb(const ArbBall& x, arb_t out) {
  if (x.has_nan() || !x.mid().is_finite() || !x.rad().is_finite()) return false;
  arf_set_mpfr(arb_midref(out), x.mid().get());
  ArfValue r;
  arf_set_mpfr(r.get_mutable(), x.rad().get());
  arb_add_error_arf(out, r.get());
  return true;
}

// The ends of a finite Arb ball as MPFR floats, outward. Arb's exponents
// have no bound and it writes them into MPFR unchecked (Γ(3·10^8) came back
// as a float of exponent 8·10^9, past MPFR's range, on which MPFR's
// arithmetic gave NaN): an end past the range becomes the largest float or
// +∞ below and above, one below it 0 or the least float. Whether each end
// was moved so (no value of the ball reaches it then) comes back.
std::pair<bool, bool> get_interval(mpfr_ptr lo, mpfr_ptr hi, const arb_t y) {
  arb_get_interval_mpfr(lo, hi, y);
  const bool lo_moved = mpfr_check_range(lo, 0, MPFR_RNDD) != 0;
  const bool hi_moved = mpfr_check_range(hi, 0, MPFR_RNDU) != 0;
  return {lo_moved, hi_moved};
}

std::optional<ArbBall> from_arb(const arb_t y, uint32_t prec) {
  if (!arb_is_finite(y)) return std::nullopt;
  BigFloat lo(static_cast<mpfr_prec_t>(prec)), hi(static_cast<mpfr_prec_t>(prec));
  get_interval(lo.get_mutable(), hi.get_mutable(), y);
  return ArbBall::from_endpoints(lo, hi, prec);
}

// Whether every point of the ball is below 1 (or at most 1).
bool below_one(const ArbBall& x, bool or_equal) {
  const BigFloat h = x.hi();
  if (h.is_nan()) return false;
  const int c = mpfr_cmp_si(h.get(), 1);
  return or_equal ? c <= 0 : c < 0;
}

// Arb's special functions at hundreds of thousands of bits run for seconds
// to minutes inside one call (Γ at 300,000 bits: half a minute computing its
// Bernoulli numbers). Past kHeardPrecision bits such a call is a heard FLINT
// call (core/flint/heard_call.hpp): on a helper thread while the caller
// polls, so Ctrl-C ends it at once.
constexpr uint32_t kHeardPrecision = uint32_t(1) << 14;
// The elliptic integrals take seconds already at a few thousand bits where
// an argument is large (Π(−10^1500; 400 | 0): 0.4 s at 4096 bits, 1.1 s at
// 8192; at −10^4000 0.03 s at 2048, 2.6 s at 8192): from kHeardEllipticPrecision
// bits on they are heard once precision and the arguments' magnitude
// together reach kHeardEllipticBits. (A heard call pays for a helper thread
// and Arb's constants afresh there, so the cheap ones run in place.)
constexpr uint32_t kHeardEllipticPrecision = uint32_t(1) << 12;
constexpr uint64_t kHeardEllipticBits = uint64_t(1) << 13;

template <class Compute>
auto heard_during(uint64_t work_bits, uint64_t threshold, Compute compute) -> decltype(compute()) {
  if (work_bits < threshold) return compute();
  // Weighted so that the operand size passes polled_call's threshold.
  return heard_flint_call(nullptr, kLargeOperandBits + work_bits, std::move(compute));
}

template <class Compute>
auto heard_during(uint32_t prec, Compute compute) -> decltype(compute()) {
  return heard_during(prec, kHeardPrecision, std::move(compute));
}

// The binary exponent of the ball's midpoint in magnitude (how far from 1
// it lies), 0 for 0 and for what is not finite.
uint64_t magnitude_bits(const ArbBall& x) {
  if (!x.mid().is_finite() || x.mid().is_zero()) return 0;
  const long e = x.mid().exponent();
  return static_cast<uint64_t>(e < 0 ? -e : e);
}

// The work of an elliptic integral at these arguments, for heard_during.
uint64_t elliptic_work(uint32_t prec, std::initializer_list<const ArbBall*> args) {
  if (prec < kHeardEllipticPrecision) return 0;
  uint64_t magnitude = 0;
  for (const ArbBall* a : args) magnitude = std::max(magnitude, magnitude_bits(*a));
  return prec + magnitude;
}

using AcbUnary = void (*)(acb_t, const acb_t, slong);

// A real ball of the parameter where the integral is real: its real part.
std::optional<ArbBall> elliptic(const ArbBall& m, AcbUnary f, bool at_one) {
  if (!below_one(m, at_one)) return std::nullopt;
  return heard_during(elliptic_work(m.prec(), {&m}), kHeardEllipticBits, [m = m.clone(), f] {
    AcbValue z, w;
    if (!to_arb(m, acb_realref(z.get_mutable()))) return std::optional<ArbBall>();
    f(w.get_mutable(), z.get(), static_cast<slong>(m.prec()));
    return from_arb(acb_realref(w.get()), m.prec());
  });
}

// Whether every point of the ball lies strictly between −π/2 and π/2.
bool inside_quarter_period(const arb_t phi, slong prec) {
  ArbValue half_pi, magnitude;
  arb_const_pi(half_pi.get_mutable(), prec);
  arb_mul_2exp_si(half_pi.get_mutable(), half_pi.get(), -1);
  arb_abs(magnitude.get_mutable(), phi);
  return arb_lt(magnitude.get(), half_pi.get()) != 0;
}

// Whether 1 − t·sin²θ stays positive on every path from 0 to a point of the
// amplitude ball, for every t of its ball: inside the quarter period sin²θ
// is largest at the path's end, past it the path meets sin²θ = 1.
bool off_the_pole(const arb_t t, const arb_t phi, bool inside, slong prec) {
  ArbValue v;
  if (inside) {
    arb_sin(v.get_mutable(), phi, prec);
    arb_sqr(v.get_mutable(), v.get(), prec);
    arb_mul(v.get_mutable(), v.get(), t, prec);
  } else {
    arb_set(v.get_mutable(), t);
  }
  arb_sub_ui(v.get_mutable(), v.get(), 1, prec);
  return arb_is_negative(v.get()) != 0;
}

// The real part of Arb's value at real balls, where the integral is real:
// an imaginary part that cannot be 0 is no enclosure of a real value.
std::optional<ArbBall> real_value(const acb_t w, uint32_t prec) {
  if (!arb_contains_zero(acb_imagref(w))) return std::nullopt;
  return from_arb(acb_realref(w), prec);
}

}  // namespace

namespace {

using AcbIncomplete = void (*)(acb_t, const acb_t, const acb_t, int, slong);

// F or E of the amplitude and the parameter where m·sin²θ stays below 1 on
// the path.
std::optional<ArbBall> incomplete_enclosure(const ArbBall& phi, const ArbBall& m, AcbIncomplete f) {
  const uint32_t prec = std::max(phi.prec(), m.prec());
  AcbValue zphi, zm;
  if (!to_arb(phi, acb_realref(zphi.get_mutable())) || !to_arb(m, acb_realref(zm.get_mutable()))) return std::nullopt;
  const arb_struct* p = acb_realref(zphi.get());
  if (!off_the_pole(acb_realref(zm.get()), p, inside_quarter_period(p, prec), prec)) return std::nullopt;
  return heard_during(elliptic_work(prec, {&phi, &m}), kHeardEllipticBits, [phi = phi.clone(), m = m.clone(), prec, f] {
    AcbValue zphi, zm, w;
    to_arb(phi, acb_realref(zphi.get_mutable()));
    to_arb(m, acb_realref(zm.get_mutable()));
    f(w.get_mutable(), zphi.get(), zm.get(), 0, static_cast<slong>(prec));
    return real_value(w.get(), prec);
  });
}

}  // namespace

std::optional<ArbBall> elliptic_f_enclosure(const ArbBall& phi, const ArbBall& m) {
  return incomplete_enclosure(phi, m, acb_elliptic_f);
}

std::optional<ArbBall> elliptic_e_enclosure(const ArbBall& phi, const ArbBall& m) {
  return incomplete_enclosure(phi, m, acb_elliptic_e_inc);
}

std::optional<ArbBall> elliptic_pi_enclosure(const ArbBall& n, const ArbBall& phi, const ArbBall& m) {
  const uint32_t prec = std::max({n.prec(), phi.prec(), m.prec()});
  AcbValue zn, zphi, zm;
  if (!to_arb(n, acb_realref(zn.get_mutable())) || !to_arb(phi, acb_realref(zphi.get_mutable())) ||
      !to_arb(m, acb_realref(zm.get_mutable()))) {
    return std::nullopt;
  }
  const arb_struct* p = acb_realref(zphi.get());
  const bool inside = inside_quarter_period(p, prec);
  if (!off_the_pole(acb_realref(zm.get()), p, inside, prec) || !off_the_pole(acb_realref(zn.get()), p, inside, prec)) {
    return std::nullopt;
  }
  return heard_during(elliptic_work(prec, {&n, &phi, &m}), kHeardEllipticBits,
                      [n = n.clone(), phi = phi.clone(), m = m.clone(), prec] {
    AcbValue zn, zphi, zm, w;
    to_arb(n, acb_realref(zn.get_mutable()));
    to_arb(phi, acb_realref(zphi.get_mutable()));
    to_arb(m, acb_realref(zm.get_mutable()));
    acb_elliptic_pi_inc(w.get_mutable(), zn.get(), zphi.get(), zm.get(), 0, static_cast<slong>(prec));
    return real_value(w.get(), prec);
  });
}

std::optional<ArbBall> ArbBall::gamma() const {
  return heard_during(prec_, [x = clone()] {
    ArbValue a, y;
    if (!to_arb(x, a.get_mutable())) return std::optional<ArbBall>();
    arb_gamma(y.get_mutable(), a.get(), static_cast<slong>(x.prec()));
    return from_arb(y.get(), x.prec());
  });
}

namespace {

// log Γ(x) from below for x ≥ 2, rounded down: (x − 1/2)·log x − x,
// Stirling's series less its positive terms ½·log 2π and the remainder.
// Stirling's bounds for x ≥ 2: log Γ(x) = (x − 1/2)·log x − x + log(2π)/2
// + θ/(12x) with 0 < θ < 1; the upper one adds 1/(12x). Rounded outward.
BigFloat log_gamma_bound(const BigFloat& x, uint32_t prec, bool upper) {
  const mpfr_rnd_t rnd = upper ? MPFR_RNDU : MPFR_RNDD;
  BigFloat t(static_cast<mpfr_prec_t>(prec)), l(static_cast<mpfr_prec_t>(prec));
  if (x.is_inf()) {
    mpfr_set_inf(t.get_mutable(), 1);
    return t;
  }
  mpfr_sub_d(t.get_mutable(), x.get(), 0.5, rnd);
  mpfr_log(l.get_mutable(), x.get(), rnd);
  mpfr_mul(t.get_mutable(), t.get(), l.get(), rnd);
  mpfr_sub(t.get_mutable(), t.get(), x.get(), rnd);
  mpfr_const_pi(l.get_mutable(), rnd);
  mpfr_mul_2ui(l.get_mutable(), l.get(), 1, rnd);
  mpfr_log(l.get_mutable(), l.get(), rnd);
  mpfr_div_2ui(l.get_mutable(), l.get(), 1, rnd);
  mpfr_add(t.get_mutable(), t.get(), l.get(), rnd);
  if (upper) {
    mpfr_mul_ui(l.get_mutable(), x.get(), 12, MPFR_RNDD);
    mpfr_ui_div(l.get_mutable(), 1, l.get(), MPFR_RNDU);
    mpfr_add(t.get_mutable(), t.get(), l.get(), MPFR_RNDU);
  }
  return t;
}
BigFloat log_gamma_lower_bound(const BigFloat& x, uint32_t prec) { return log_gamma_bound(x, prec, false); }

// Γ increases from 2 on: its size is at most the upper bound at x's upper end.
std::optional<ExtendedInterval> with_log_gamma_ceiling(std::optional<ExtendedInterval> r, const ExtendedInterval& x) {
  if (r && x.hi.is_finite() && mpfr_cmp_ui(x.lo.get(), 2) >= 0) r->log_ceiling = log_gamma_bound(x.hi, x.prec, true);
  return r;
}

}  // namespace

std::optional<ExtendedInterval> extended_enclosures::gamma(std::span<const ExtendedInterval> args) {
  if (args.size() != 1) return std::nullopt;
  const ExtendedInterval& x = args[0];
  const uint32_t prec = x.prec;
  if (x.is_finite()) {
    // Arb's enclosure, read with its ends past the exponent range kept.
    std::optional<ExtendedInterval> r =
        heard_during(prec, [lo = x.lo, hi = x.hi, prec]() -> std::optional<ExtendedInterval> {
          ArbValue a, y;
          arb_set_interval_mpfr(a.get_mutable(), lo.get(), hi.get(), static_cast<slong>(prec));
          arb_gamma(y.get_mutable(), a.get(), static_cast<slong>(prec));
          if (!arb_is_finite(y.get())) return std::nullopt;
          ExtendedInterval out{BigFloat(static_cast<mpfr_prec_t>(prec)), BigFloat(static_cast<mpfr_prec_t>(prec)), prec};
          std::tie(out.lo_open, out.hi_open) = get_interval(out.lo.get_mutable(), out.hi.get_mutable(), y.get());
          return out;
        });
    // Past the exponent range Γ keeps its size as log_floor (Stirling's).
    if (r && !r->is_finite() && mpfr_cmp_ui(x.lo.get(), 2) >= 0) {
      r->log_floor = log_gamma_lower_bound(x.lo, prec);
      r = with_log_gamma_ceiling(std::move(r), x);
    }
    if (r) return r;
  }
  // Just above 0, where Γ decreases (to 1.46), from Γ at the upper end up:
  // Γ of a value that only underflowed to (0, ε] passes the range.
  if (mpfr_zero_p(x.lo.get()) && x.lo_open && x.hi.is_finite() && mpfr_cmp_d(x.hi.get(), 1.4) < 0) {
    const ExtendedInterval at_hi{x.hi, x.hi, prec};
    std::optional<ExtendedInterval> top = extended_enclosures::gamma(std::span<const ExtendedInterval>(&at_hi, 1));
    if (!top) return std::nullopt;
    BigFloat upper(static_cast<mpfr_prec_t>(prec));
    mpfr_set_inf(upper.get_mutable(), 1);
    return ExtendedInterval{std::move(top->lo), std::move(upper), prec, top->lo_open, true};
  }
  // Where Γ increases, [2, +∞], Stirling's bound from below at the lower end.
  if (x.lo.is_nan() || mpfr_cmp_ui(x.lo.get(), 2) < 0) return std::nullopt;
  BigFloat upper(static_cast<mpfr_prec_t>(prec));
  mpfr_set_inf(upper.get_mutable(), 1);
  BigFloat lambda = log_gamma_lower_bound(x.lo, prec);
  BigFloat lower(static_cast<mpfr_prec_t>(prec));
  mpfr_exp(lower.get_mutable(), lambda.get(), MPFR_RNDD);
  // From 4 on Γ(x) ≥ x, which holds where Stirling's terms pass the range
  // themselves (Γ of a value past it, Γ(Γ(cosh(10^15)))): the argument's
  // own lower end and size.
  if (mpfr_cmp_ui(x.lo.get(), 4) >= 0) {
    if (mpfr_greater_p(x.lo.get(), lower.get())) mpfr_set(lower.get_mutable(), x.lo.get(), MPFR_RNDD);
    BigFloat log_lo(static_cast<mpfr_prec_t>(prec));
    mpfr_log(log_lo.get_mutable(), x.lo.get(), MPFR_RNDD);
    if (x.log_floor && mpfr_greater_p(x.log_floor->get(), log_lo.get())) mpfr_set(log_lo.get_mutable(), x.log_floor->get(), MPFR_RNDD);
    if (mpfr_greater_p(log_lo.get(), lambda.get())) mpfr_set(lambda.get_mutable(), log_lo.get(), MPFR_RNDD);
  }
  // A lower end of +∞ (Γ of IEEE's +∞) is that point; a finite value keeps
  // an open infinite upper end.
  const bool at_infinity = lower.is_inf();
  return with_log_gamma_ceiling(
      ExtendedInterval{std::move(lower), std::move(upper), prec, false, !at_infinity, std::move(lambda)}, x);
}

std::optional<ArbBall> atan2_enclosure(const ArbBall& y, const ArbBall& x) {
  const uint32_t prec = std::max(y.prec(), x.prec());
  ArbValue ay, ax, w;
  if (!to_arb(y, ay.get_mutable()) || !to_arb(x, ax.get_mutable())) return std::nullopt;
  arb_atan2(w.get_mutable(), ay.get(), ax.get(), static_cast<slong>(prec));
  return from_arb(w.get(), prec);
}

std::optional<double> settled_ends(double lo, double hi) {
  if (std::isnan(lo) || std::isnan(hi) || lo != hi) return std::nullopt;
  // Two zeros agree: the zero of the ball's side when every point of it is
  // negative (the upper end then rounds to -0.0), +0.0 otherwise.
  if (lo == 0.0) return std::signbit(hi) ? -0.0 : 0.0;
  return lo;
}

std::optional<double> settled_double(const ArbBall& ball) {
  if (ball.has_nan() || !ball.mid().is_finite() || !ball.rad().is_finite()) return std::nullopt;
  return settled_ends(ball.lo().to_double(), ball.hi().to_double());
}

std::optional<ArbBall> ArbBall::elliptic_k() const { return elliptic(*this, acb_elliptic_k, false); }
std::optional<ArbBall> ArbBall::elliptic_e() const { return elliptic(*this, acb_elliptic_e, true); }

namespace {

// K or E of the parameter over an interval of the extended line, each
// monotone on its real domain (K increasing on (−∞, 1) from 0, E decreasing
// on (−∞, 1] from +∞): Arb's value at each finite end, the limit at −∞.
std::optional<ExtendedInterval> monotone_elliptic(std::span<const ExtendedInterval> args, AcbUnary f, bool at_one) {
  if (args.size() != 1) return std::nullopt;
  const ExtendedInterval& m = args[0];
  const uint32_t prec = m.prec;
  const bool increasing = !at_one;
  if (!m.hi.is_finite()) return std::nullopt;
  std::optional<ArbBall> at_lo, at_hi = elliptic(ArbBall::from_float(m.hi, prec), f, at_one);
  if (!at_hi) return std::nullopt;
  BigFloat limit(static_cast<mpfr_prec_t>(prec));
  if (mpfr_inf_p(m.lo.get())) {
    if (increasing) {
      mpfr_set_zero(limit.get_mutable(), 1);
    } else {
      mpfr_set_inf(limit.get_mutable(), 1);
    }
  } else {
    at_lo = elliptic(ArbBall::from_float(m.lo, prec), f, at_one);
    if (!at_lo) return std::nullopt;
  }
  // The limit at −∞ is reached by no parameter.
  if (increasing) return ExtendedInterval{at_lo ? at_lo->lo() : limit, at_hi->hi(), prec, !at_lo, false};
  return ExtendedInterval{at_hi->lo(), at_lo ? at_lo->hi() : limit, prec, false, !at_lo};
}

}  // namespace

std::optional<ExtendedInterval> extended_enclosures::elliptic_k(std::span<const ExtendedInterval> args) {
  return monotone_elliptic(args, acb_elliptic_k, false);
}

std::optional<ExtendedInterval> extended_enclosures::elliptic_e(std::span<const ExtendedInterval> args) {
  return monotone_elliptic(args, acb_elliptic_e, true);
}

}  // namespace quorvane
