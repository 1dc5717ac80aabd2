/*
 * Does arithmetic on intervals kept as a midpoint and a radius, so that rounding widens an
 * interval and does not lose the true value. Conversions compare MPFR's ternary flag with 0 and
 * measure the error only when the midpoint moved. The in-place kernels raise the ball to the
 * larger precision, compute midpoint and radius, then add padding for underflow, for the relative
 * rounding error and for overflow, in that order. Division works on outward-rounded ends instead
 * and rebuilds a ball through from_endpoints. Temporaries come from three per-thread floats shared
 * by these functions, so slot numbers must not clash between a caller and its helpers.
 */
#include "core/ball/arb_ball.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/ball/rounding.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

namespace ball_detail {

// Slot `which` must be 0, 1 or 2. The float keeps whatever its last user left, so write it before
// reading it. Slot 2 belongs to add_relative_term and pad_underflow; a caller that holds a value
// there across either call would lose it, which is why mul_assign keeps its terms in slots 0 and
// 1.
mpfr_ptr scratch(uint32_t p, int which) {
  thread_local BigFloat floats[3] = {BigFloat(64), BigFloat(64), BigFloat(64)};
  mpfr_ptr f = floats[which].get_mutable();
  // mpfr_set_prec discards the value and may reallocate, so repeated work at one precision skips
  // it.
  if (mpfr_get_prec(f) != static_cast<mpfr_prec_t>(p)) mpfr_set_prec(f, p);
  return f;
}

// Adds |m|·2^−p, which is at least half a unit in the last place of an m rounded to nearest at p
// bits: for m = 1 and p = 53 it adds 2^−53, exactly that half unit. A zero m adds nothing, so a
// result that underflowed to 0 depends on pad_underflow for its bound.
void add_relative_term(mpfr_ptr rad, mpfr_srcptr m, uint32_t p) {
  if (mpfr_zero_p(m)) return;
  // Same precision as m, so the scaling is exact; rounding away from zero
  // keeps a bound even if the scaled value underflows.
  mpfr_ptr t = scratch(static_cast<uint32_t>(mpfr_get_prec(m)), 2);
  mpfr_mul_2si(t, m, -static_cast<long>(p), MPFR_RNDA);
  mpfr_abs(t, t, MPFR_RNDN);
  mpfr_add(rad, rad, t, MPFR_RNDU);
}

// The relative bound fails once a result falls below MPFR's exponent range, so this adds 2^(emin −
// 1), the least positive float, and |m| on top. The flag stays set until cleared: a stale one
// would only widen the radius.
void pad_underflow(mpfr_ptr rad, mpfr_srcptr m) {
  if (!mpfr_underflow_p()) return;
  mpfr_ptr t = scratch(static_cast<uint32_t>(mpfr_get_prec(rad)), 2);
  mpfr_set_ui_2exp(t, 1, mpfr_get_emin() - 1, MPFR_RNDU);
  mpfr_add(rad, rad, t, MPFR_RNDU);
  mpfr_abs(t, m, MPFR_RNDU);
  mpfr_add(rad, rad, t, MPFR_RNDU);
}

// An overflowed midpoint would leave a ball around infinity that misses the finite true value, so
// it becomes [0 ± ∞]. Both tests matter: the flag alone may come from the radius, and an infinity
// carried over from an infinite operand is exact and raises no overflow.
void widen_overflow(mpfr_ptr mid, mpfr_ptr rad) {
  if (!mpfr_overflow_p() || !mpfr_inf_p(mid)) return;
  mpfr_set_zero(mid, 1);
  mpfr_set_inf(rad, 1);
}

}  // namespace ball_detail

using ball_detail::add_relative_term;
using ball_detail::scratch;
using ball_detail::pad_underflow;
using ball_detail::watch_underflow;
using ball_detail::widen_overflow;

// Takes 64 bits so that a request can be tested before it is narrowed. The range tests precede the
// user limit, so a value above 2^31 − 1 is reported as a contract violation and not as
// LimitExceeded.
void check_ball_precision(uint64_t prec) {
  if (prec == 0) contract_fail("precision out of range");
  if (prec > 0x7FFFFFFFull) contract_fail("overflow");
  if (prec > kMaxUserPrecision) {
    throw LimitExceeded("ball precision of " + std::to_string(prec) + " bits exceeds the limit of " +
                        std::to_string(kMaxUserPrecision) + " bits");
  }
}

namespace {

mpfr_prec_t checked(uint32_t prec) {
  check_ball_precision(prec);
  return static_cast<mpfr_prec_t>(prec);
}

}  // namespace

// mid_ is declared first, so checked() runs before either float is created. Factories that start
// from this constructor must set both floats, the radius included, or the ball stays NaN.
ArbBall::ArbBall(uint32_t prec) : mid_(checked(prec)), rad_(static_cast<mpfr_prec_t>(prec)), prec_(prec) {}

ArbBall::ArbBall(const ArbBall& other) : mid_(other.mid_), rad_(other.rad_), prec_(other.prec_) {}

ArbBall::ArbBall(double mid, double rad, uint32_t prec) : ArbBall(prec) {
  int t = mpfr_set_d(mid_.get_mutable(), mid, MPFR_RNDN);
  mpfr_set_d(rad_.get_mutable(), std::fabs(rad), MPFR_RNDU);
  // At prec 2 a midpoint of 5 ties between 4 and 6 and goes to the even 4; err is 1, so [4 ± 1]
  // still holds 5.
  if (t != 0) {
    // Both are doubles within a factor of two: the difference is exact.
    double err = std::fabs(mid - mpfr_get_d(mid_.get(), MPFR_RNDN));
    mpfr_add_d(rad_.get_mutable(), rad_.get(), err, MPFR_RNDU);
  }
}

ArbBall ArbBall::from_f64(double x, uint32_t prec) { return ArbBall(x, 0.0, prec); }

// The error is found in exact integer arithmetic and rounded only once, upward, into the radius.
// With n = 11 and prec 3 the midpoint ties to 12 and the radius is 1; an n that fits keeps radius
// 0.
ArbBall ArbBall::from_integer(const BigInt& n, uint32_t prec) {
  ArbBall r(prec);
  int t = mpfr_set_z(r.mid_.get_mutable(), n.get(), MPFR_RNDN);
  mpfr_set_zero(r.rad_.get_mutable(), 1);
  if (t != 0) {
    // n has more than prec bits, so the rounded midpoint is an integer.
    BigInt m;
    mpfr_get_z(m.get_mutable(), r.mid_.get(), MPFR_RNDN);
    mpz_sub(m.get_mutable(), n.get(), m.get());
    mpz_abs(m.get_mutable(), m.get());
    mpfr_set_z(r.rad_.get_mutable(), m.get(), MPFR_RNDU);
  }
  return r;
}

// Same scheme as from_integer with exact rationals. For 1/3 at prec 2 the midpoint is 3/8, the
// difference 1/24, and the radius 3/64 after rounding up.
ArbBall ArbBall::from_rational(const BigRat& q, uint32_t prec) {
  ArbBall r(prec);
  int t = mpfr_set_q(r.mid_.get_mutable(), q.get(), MPFR_RNDN);
  mpfr_set_zero(r.rad_.get_mutable(), 1);
  if (t != 0) {
    BigRat diff;
    mpfr_get_q(diff.get_mutable(), r.mid_.get());
    mpq_sub(diff.get_mutable(), q.get(), diff.get());
    mpq_abs(diff.get_mutable(), diff.get());
    mpfr_set_q(r.rad_.get_mutable(), diff.get(), MPFR_RNDU);
  }
  return r;
}

ArbBall ArbBall::from_float(const BigFloat& x, uint32_t prec) {
  ArbBall r(prec);
  int t = mpfr_set(r.mid_.get_mutable(), x.get(), MPFR_RNDN);
  mpfr_set_zero(r.rad_.get_mutable(), 1);
  if (t != 0) {
    // The difference is a multiple of x's last bit and no larger than x, so the wider precision
    // holds it exactly; rounding away from zero still gives a bound if it underflows.
    BigFloat diff(std::max<mpfr_prec_t>(x.precision(), prec));
    mpfr_sub(diff.get_mutable(), x.get(), r.mid_.get(), MPFR_RNDA);
    mpfr_abs(diff.get_mutable(), diff.get(), MPFR_RNDN);
    mpfr_set(r.rad_.get_mutable(), diff.get(), MPFR_RNDU);
  }
  return r;
}

ArbBall ArbBall::zero(uint32_t prec) {
  ArbBall r(prec);
  mpfr_set_zero(r.mid_.get_mutable(), 1);
  mpfr_set_zero(r.rad_.get_mutable(), 1);
  return r;
}

ArbBall ArbBall::whole_line(uint32_t prec) {
  ArbBall r(prec);
  mpfr_set_zero(r.mid_.get_mutable(), 1);
  mpfr_set_inf(r.rad_.get_mutable(), 1);
  return r;
}

ArbBall ArbBall::from_endpoints(const BigFloat& lower, const BigFloat& upper, uint32_t prec) {
  if (lower.is_nan() || upper.is_nan()) return ArbBall(prec);  // [NaN ± NaN]
  if (mpfr_inf_p(lower.get()) || mpfr_inf_p(upper.get())) {
    // Equal infinite ends are kept as that one point with radius 0; any other infinite end gives
    // the whole line.
    if (!mpfr_equal_p(lower.get(), upper.get())) return whole_line(prec);
    ArbBall r(prec);
    mpfr_set(r.mid_.get_mutable(), lower.get(), MPFR_RNDN);
    mpfr_set_zero(r.rad_.get_mutable(), 1);
    return r;
  }
  ArbBall r(prec);
  mpfr_ptr m = r.mid_.get_mutable();
  mpfr_add(m, lower.get(), upper.get(), MPFR_RNDN);
  mpfr_div_2ui(m, m, 1, MPFR_RNDN);
  // The sum of two finite ends can overflow before it is halved.
  if (mpfr_inf_p(m)) return whole_line(prec);
  // The rounded midpoint lies in [lower, upper]; the radius covers both sides.
  mpfr_ptr other = scratch(prec, 0);
  // Both distances are needed because rounding moves the midpoint off centre. For [1, 6] at prec 2
  // the sum 7 rounds to 8 and the midpoint is 4: the upper side needs 2 but the lower needs 3,
  // giving [4 ± 3].
  mpfr_sub(r.rad_.get_mutable(), upper.get(), m, MPFR_RNDU);
  mpfr_sub(other, m, lower.get(), MPFR_RNDU);
  if (mpfr_greater_p(other, r.rad_.get())) mpfr_set(r.rad_.get_mutable(), other, MPFR_RNDU);
  return r;
}

ArbBall ArbBall::from_parts(BigFloat mid, BigFloat rad, uint32_t prec) {
  ArbBall r(prec);
  mpfr_set(r.mid_.get_mutable(), mid.get(), MPFR_RNDN);
  mpfr_set(r.rad_.get_mutable(), rad.get(), MPFR_RNDU);
  if (mid.precision() > static_cast<mpfr_prec_t>(prec)) {
    // Rounding the midpoint moved it: pad by the distance it moved.
    mpfr_ptr d = scratch(static_cast<uint32_t>(mid.precision()), 0);
    // Taken at the wider precision of the incoming midpoint, so the move is not itself understated
    // before it is added upward.
    mpfr_sub(d, mid.get(), r.mid_.get(), MPFR_RNDA);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_add(r.rad_.get_mutable(), r.rad_.get(), d, MPFR_RNDU);
  }
  return r;
}

BigFloat ArbBall::lo() const {
  BigFloat r(static_cast<mpfr_prec_t>(prec_));
  mpfr_sub(r.get_mutable(), mid_.get(), rad_.get(), MPFR_RNDD);
  return r;
}

BigFloat ArbBall::hi() const {
  BigFloat r(static_cast<mpfr_prec_t>(prec_));
  mpfr_add(r.get_mutable(), mid_.get(), rad_.get(), MPFR_RNDU);
  return r;
}

double ArbBall::mid_f64() const noexcept { return mpfr_get_d(mid_.get(), MPFR_RNDN); }
double ArbBall::rad_f64() const noexcept { return mpfr_get_d(rad_.get(), MPFR_RNDU); }
// Rounded twice, to prec and then to double, but downward both times, so the result stays a lower
// bound; hi_f64 mirrors it upward.
double ArbBall::lo_f64() const noexcept { return mpfr_get_d(lo().get(), MPFR_RNDD); }
double ArbBall::hi_f64() const noexcept { return mpfr_get_d(hi().get(), MPFR_RNDU); }

bool ArbBall::contains(double x) const {
  if (std::isnan(x) || has_nan()) return false;
  // At q ≥ 53 bits x is itself a float of precision q, and no float of
  // precision q lies strictly between a value and its directed rounding: so
  // one directed end and its ternary flag decide the exact comparison.
  const mpfr_prec_t q = std::max<mpfr_prec_t>(prec_, 53);
  BigFloat end(q);
  int t = mpfr_sub(end.get_mutable(), mid_.get(), rad_.get(), MPFR_RNDD);
  // With t == 0 the end is exact and x may equal it; otherwise the end lies strictly outside the
  // ball and equality must fail. For [1 ± 2^−60] at 53 bits the lower end rounds down to 1 −
  // 2^−53, a double the ball does not hold.
  const bool above_lo = t == 0 ? mpfr_cmp_d(end.get(), x) <= 0 : mpfr_cmp_d(end.get(), x) < 0;
  if (!above_lo) return false;
  t = mpfr_add(end.get_mutable(), mid_.get(), rad_.get(), MPFR_RNDU);
  return t == 0 ? mpfr_cmp_d(end.get(), x) >= 0 : mpfr_cmp_d(end.get(), x) > 0;
}

bool ArbBall::contains(const BigRat& q) const {
  // Infinities and NaN have no rational form, so they take the double path, where a NaN ball
  // answers false.
  if (!mid_.is_finite() || !rad_.is_finite()) return contains(q.to_double());
  BigRat distance(q);
  distance -= mid_.to_rational();
  return distance.abs() <= rad_.to_rational();
}

void ArbBall::add_to_radius(const BigRat& pad) {
  BigFloat extra = BigFloat::from_rational(pad, prec_, Round::Up);
  mpfr_add(rad_.get_mutable(), rad_.get(), extra.get(), MPFR_RNDU);
}

bool ArbBall::contains_zero() const noexcept {
  // Must come first: MPFR's comparison returns 0 for a NaN, which the test below would read as
  // containing zero.
  if (has_nan()) return false;
  return mpfr_cmpabs(mid_.get(), rad_.get()) <= 0;
}

bool ArbBall::is_exact() const noexcept { return !rad_.is_nan() && rad_.is_zero(); }

bool ArbBall::eq(const ArbBall& a, const ArbBall& b) noexcept {
  return mpfr_equal_p(a.mid_.get(), b.mid_.get()) != 0 && mpfr_equal_p(a.rad_.get(), b.rad_.get()) != 0;
}

namespace {

// Raises both floats of a ball to precision p (exact: precision only grows).
void raise_precision(BigFloat& mid, BigFloat& rad, uint32_t& prec, uint32_t p) {
  if (p == prec) return;
  // mpfr_prec_round keeps the value, where the mpfr_set_prec used by scratch would discard it.
  mpfr_prec_round(mid.get_mutable(), p, MPFR_RNDN);
  mpfr_prec_round(rad.get_mutable(), p, MPFR_RNDU);
  prec = p;
}

}  // namespace

// The relative term is added even when the sum is exact: 1 + 1 at 53 bits gets radius 2^−52.
// pad_underflow reads the flag before add_relative_term, whose own scaling could raise it.
void ArbBall::add_assign(const ArbBall& b) {
  const uint32_t p = std::max(prec_, b.prec_);
  raise_precision(mid_, rad_, prec_, p);
  watch_underflow();
  mpfr_add(mid_.get_mutable(), mid_.get(), b.mid_.get(), MPFR_RNDN);
  mpfr_add(rad_.get_mutable(), rad_.get(), b.rad_.get(), MPFR_RNDU);
  pad_underflow(rad_.get_mutable(), mid_.get());
  add_relative_term(rad_.get_mutable(), mid_.get(), p);
  widen_overflow(mid_.get_mutable(), rad_.get_mutable());
}

// Radii add here too, since the two errors may point opposite ways: [5 ± 1] − [3 ± 1] is [2 ± 2]
// before padding. Subtracting a ball from itself doubles the radius around 0, as the operands
// count as independent.
void ArbBall::sub_assign(const ArbBall& b) {
  const uint32_t p = std::max(prec_, b.prec_);
  raise_precision(mid_, rad_, prec_, p);
  watch_underflow();
  mpfr_sub(mid_.get_mutable(), mid_.get(), b.mid_.get(), MPFR_RNDN);
  mpfr_add(rad_.get_mutable(), rad_.get(), b.rad_.get(), MPFR_RNDU);
  pad_underflow(rad_.get_mutable(), mid_.get());
  add_relative_term(rad_.get_mutable(), mid_.get(), p);
  widen_overflow(mid_.get_mutable(), rad_.get_mutable());
}

// The radius is finished before the midpoint is overwritten, because it needs the old |mid|. For
// [2 ± 1]·[3 ± 1], s = 2·1 = 2 and t = 3 + 1 = 4, so the radius is 1·4 + 2 = 6 and the ball [6 ±
// 6] before padding, which holds the true range [2, 12].
void ArbBall::mul_assign(const ArbBall& b) {
  // Squaring works from a copy, so b stays fixed while this ball changes. It is still the general
  // product: [0 ± 1] squared gives [0 ± 1], not [0, 1].
  if (&b == this) {
    ArbBall copy = clone();
    mul_assign(copy);
    return;
  }
  const uint32_t p = std::max(prec_, b.prec_);
  raise_precision(mid_, rad_, prec_, p);
  // rad·(|b.mid| + b.rad) + |mid|·b.rad: the three cross terms, rounded up.
  mpfr_ptr s = scratch(p, 0);
  mpfr_ptr t = scratch(p, 1);
  // An exact factor contributes nothing, even against an infinite radius
  // (0 · ∞ would be NaN, a ball that holds nothing).
  if (mpfr_zero_p(mid_.get())) {
    mpfr_set_zero(s, 1);
  } else {
    // The midpoint may be negative, where rounding upward would shrink the magnitude; rounding
    // away from zero bounds it for either sign.
    mpfr_mul(s, mid_.get(), b.rad_.get(), MPFR_RNDA);
    mpfr_abs(s, s, MPFR_RNDN);
  }
  if (!mpfr_zero_p(rad_.get())) {
    mpfr_abs(t, b.mid_.get(), MPFR_RNDU);
    mpfr_add(t, t, b.rad_.get(), MPFR_RNDU);
    // Against an exact zero factor the product is exactly 0 (∞ · 0 is NaN).
    if (mpfr_zero_p(t)) {
      mpfr_set_zero(rad_.get_mutable(), 1);
    } else {
      mpfr_mul(rad_.get_mutable(), rad_.get(), t, MPFR_RNDU);
    }
  }
  mpfr_add(rad_.get_mutable(), rad_.get(), s, MPFR_RNDU);
  // Placed after the radius products: those round upward, so an underflow there still leaves a
  // bound and needs no padding.
  watch_underflow();
  mpfr_mul(mid_.get_mutable(), mid_.get(), b.mid_.get(), MPFR_RNDN);
  pad_underflow(rad_.get_mutable(), mid_.get());
  add_relative_term(rad_.get_mutable(), mid_.get(), p);
  widen_overflow(mid_.get_mutable(), rad_.get_mutable());
}

ArbBall ArbBall::add(ArbBall a, ArbBall b) {
  a.add_assign(b);
  return a;
}

ArbBall ArbBall::sub(ArbBall a, ArbBall b) {
  a.sub_assign(b);
  return a;
}

ArbBall ArbBall::mul(ArbBall a, ArbBall b) {
  a.mul_assign(b);
  return a;
}

// The contains_zero test is exact and comes before any rounding, so the divisor is known to have
// one sign. No relative term is added at the end, because the quotient's ends are already rounded
// outward.
std::optional<ArbBall> ArbBall::div(ArbBall a, ArbBall b) {
  if (a.has_nan() || b.has_nan() || b.contains_zero()) return std::nullopt;
  const uint32_t p = std::max(a.prec_, b.prec_);
  const mpfr_prec_t mp = static_cast<mpfr_prec_t>(p);
  BigFloat alo(mp), ahi(mp), blo(mp), bhi(mp);
  mpfr_sub(alo.get_mutable(), a.mid_.get(), a.rad_.get(), MPFR_RNDD);
  mpfr_add(ahi.get_mutable(), a.mid_.get(), a.rad_.get(), MPFR_RNDU);
  mpfr_sub(blo.get_mutable(), b.mid_.get(), b.rad_.get(), MPFR_RNDD);
  mpfr_add(bhi.get_mutable(), b.mid_.get(), b.rad_.get(), MPFR_RNDU);
  // The divisor has one sign, so each bound of the quotient is one known corner.
  const bool positive = mpfr_sgn(blo.get()) > 0;
  const bool alo_nonneg = mpfr_sgn(alo.get()) >= 0;
  const bool ahi_nonneg = mpfr_sgn(ahi.get()) >= 0;
  BigFloat lower(mp), upper(mp);
  if (positive) {
    // A negative end grows in size with the smallest divisor, a non-negative one shrinks with the
    // largest. For [−1, 8] over [2, 4] the lower bound is −1/2 and the upper 8/2 = 4.
    mpfr_div(lower.get_mutable(), alo.get(), alo_nonneg ? bhi.get() : blo.get(), MPFR_RNDD);
    mpfr_div(upper.get_mutable(), ahi.get(), ahi_nonneg ? blo.get() : bhi.get(), MPFR_RNDU);
  } else {
    // A negative divisor swaps the ends: [−1, 8] over [−4, −2] takes its lower bound from 8/−2 =
    // −4 and its upper from −1/−2 = 1/2.
    mpfr_div(lower.get_mutable(), ahi.get(), ahi_nonneg ? bhi.get() : blo.get(), MPFR_RNDD);
    mpfr_div(upper.get_mutable(), alo.get(), alo_nonneg ? blo.get() : bhi.get(), MPFR_RNDU);
  }
  // A corner such as ∞/∞ gives NaN, and no bound can be read from it.
  if (lower.is_nan() || upper.is_nan()) return std::nullopt;
  return from_endpoints(lower, upper, p);
}

ArbBall ArbBall::neg(ArbBall a) {
  mpfr_neg(a.mid_.get_mutable(), a.mid_.get(), MPFR_RNDN);
  return a;
}

// Unlike widen_overflow this leaves the midpoint as it is, so a NaN midpoint still makes has_nan
// true.
void ArbBall::add_rounding_error() {
  if (mid_.is_nan() || mpfr_inf_p(mid_.get())) {
    mpfr_set_inf(rad_.get_mutable(), 1);
    return;
  }
  add_relative_term(rad_.get_mutable(), mid_.get(), prec_);
}

// NaN and infinities are handled first because printf's spelling of them varies. Small negative
// values keep their sign: −1e−7 prints as "-0.000000".
std::string format_fixed6(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The longest "%.6f" of a finite double is 1 + 309 + 1 + 6 characters.
  char buf[352];
  int n = std::snprintf(buf, sizeof buf, "%.6f", x);
  return std::string(buf, static_cast<size_t>(n));
}

std::string format_exp2(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2e", x);
  std::string text(buf);
  size_t e = text.find('e');
  // C writes a signed exponent of at least two digits; reading it as a number and printing it
  // again turns "1.50e-07" into "1.50e-7" and "0.00e+00" into "0.00e0".
  long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  return text.substr(0, e + 1) + std::to_string(exponent);
}

namespace {

// MPFR's own printf into a buffer we own (the library allocates nothing).
std::string mpfr_text(const char* format, mpfr_srcptr x, mpfr_rnd_t round) {
  // The first call only measures the length; the extra byte holds the terminator that the second
  // call writes, and resize drops it.
  const int n = mpfr_snprintf(nullptr, 0, format, round, x);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  mpfr_snprintf(out.data(), out.size(), format, round, x);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Only values too large for a double count; those too small go through the double path.
bool beyond_float_range(const BigFloat& x, double as_float) { return x.is_finite() && std::isinf(as_float); }

}  // namespace

std::string format_fixed6(const BigFloat& x) {
  const double d = mpfr_get_d(x.get(), MPFR_RNDN);
  if (!beyond_float_range(x, d)) return format_fixed6(d);
  return mpfr_text("%.6R*f", x.get(), MPFR_RNDN);
}

std::string format_exp2(const BigFloat& x) {
  // Rounded upward because this form prints radii, so the double is not below the value.
  const double d = mpfr_get_d(x.get(), MPFR_RNDU);
  if (!beyond_float_range(x, d)) return format_exp2(d);
  std::string text = mpfr_text("%.2R*e", x.get(), MPFR_RNDU);
  const size_t e = text.find('e');
  const bool negative = text[e + 1] == '-';
  // Skips the sign, then leading zeros while at least one digit remains. A radius of 2^2000 comes
  // as "1.15e+602" and leaves as "1.15e602".
  size_t digits = e + 1 + (text[e + 1] == '-' || text[e + 1] == '+' ? 1 : 0);
  while (digits + 1 < text.size() && text[digits] == '0') ++digits;
  return text.substr(0, e + 1) + (negative ? "-" : "") + text.substr(digits);
}

std::string ArbBall::text_body() const { return format_fixed6(mid_) + " \xC2\xB1 " + format_exp2(rad_); }

std::string ArbBall::to_string() const { return "[" + text_body() + "]"; }

}  // namespace quorvane
