// Ball enclosures taken from Arb: the function on an Arb ball holding the
// MPFR ball, read back as the hull of Arb's result at the input's precision.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <thread>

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
#include "core/base/polled_call.hpp"
#include "core/flint/arb.hpp"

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

std::optional<ArbBall> from_arb(const arb_t y, uint32_t prec) {
  if (!arb_is_finite(y)) return std::nullopt;
  BigFloat lo(static_cast<mpfr_prec_t>(prec)), hi(static_cast<mpfr_prec_t>(prec));
  arb_get_interval_mpfr(lo.get_mutable(), hi.get_mutable(), y);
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
// Bernoulli numbers). Past kHeardPrecision bits such a call is a polled_call
// (core/base/polled_call.hpp): on a helper thread while the caller polls,
// so Ctrl-C ends it at once; the helper then frees FLINT's caches of its
// own thread, which would otherwise outlive it.
constexpr uint32_t kHeardPrecision = uint32_t(1) << 14;

template <class Compute>
std::optional<ArbBall> heard_during(uint32_t prec, Compute compute) {
  if (prec < kHeardPrecision) return compute();
  const std::thread::id caller = std::this_thread::get_id();
  // Weighted so that the operand size passes polled_call's threshold.
  return polled_call(nullptr, kLargeOperandBits + prec, [compute = std::move(compute), caller]() mutable {
    std::optional<ArbBall> out = compute();
    if (std::this_thread::get_id() != caller) flint_cleanup();
    return out;
  });
}

using AcbUnary = void (*)(acb_t, const acb_t, slong);

// A real ball of the parameter where the integral is real: its real part.
std::optional<ArbBall> elliptic(const ArbBall& m, AcbUnary f, bool at_one) {
  if (!below_one(m, at_one)) return std::nullopt;
  return heard_during(m.prec(), [m = m.clone(), f] {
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

std::optional<ArbBall> elliptic_f_enclosure(const ArbBall& phi, const ArbBall& m) {
  const uint32_t prec = std::max(phi.prec(), m.prec());
  AcbValue zphi, zm;
  if (!to_arb(phi, acb_realref(zphi.get_mutable())) || !to_arb(m, acb_realref(zm.get_mutable()))) return std::nullopt;
  const arb_struct* p = acb_realref(zphi.get());
  if (!off_the_pole(acb_realref(zm.get()), p, inside_quarter_period(p, prec), prec)) return std::nullopt;
  return heard_during(prec, [phi = phi.clone(), m = m.clone(), prec] {
    AcbValue zphi, zm, w;
    to_arb(phi, acb_realref(zphi.get_mutable()));
    to_arb(m, acb_realref(zm.get_mutable()));
    acb_elliptic_f(w.get_mutable(), zphi.get(), zm.get(), 0, static_cast<slong>(prec));
    return real_value(w.get(), prec);
  });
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
  return heard_during(prec, [n = n.clone(), phi = phi.clone(), m = m.clone(), prec] {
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

}  // namespace quorvane
