// Ball enclosures taken from Arb: the function on an Arb ball holding the
// MPFR ball, read back as the hull of Arb's result at the input's precision.
#include <mpfr.h>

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

using AcbUnary = void (*)(acb_t, const acb_t, slong);

// A real ball of the parameter where the integral is real: its real part.
std::optional<ArbBall> elliptic(const ArbBall& m, AcbUnary f, bool at_one) {
  if (!below_one(m, at_one)) return std::nullopt;
  AcbValue z, w;
  if (!to_arb(m, acb_realref(z.get_mutable()))) return std::nullopt;
  f(w.get_mutable(), z.get(), static_cast<slong>(m.prec()));
  return from_arb(acb_realref(w.get()), m.prec());
}

}  // namespace

std::optional<ArbBall> ArbBall::gamma() const {
  ArbValue x, y;
  if (!to_arb(*this, x.get_mutable())) return std::nullopt;
  arb_gamma(y.get_mutable(), x.get(), static_cast<slong>(prec_));
  return from_arb(y.get(), prec_);
}

std::optional<ArbBall> ArbBall::elliptic_k() const { return elliptic(*this, acb_elliptic_k, false); }
std::optional<ArbBall> ArbBall::elliptic_e() const { return elliptic(*this, acb_elliptic_e, true); }

}  // namespace quorvane
