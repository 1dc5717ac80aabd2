// Midpoint-radius balls over MPFR: rigorous enclosures of real numbers.
//
// Contract:
// - A ball [mid ± rad] stands for the closed interval [mid − rad, mid + rad]
//   and always contains the true value of what it encloses: midpoints are
//   rounded to nearest and the rounding error is added to the radius; radii
//   are rounded upward; quotients, conversions and endpoint hulls round their
//   ends outward. The radius is never negative; it may be +∞ (every real) or
//   NaN (a NaN operand).
// - Precision: both floats of a ball have the ball's precision `prec` (bits).
//   A precision of 0 is a ContractViolation "precision out of range", one
//   above 2^31 − 1 a ContractViolation "overflow", and one above
//   kMaxUserPrecision a LimitExceeded (too large to allocate safely).
// - Ownership: a ball owns its two floats; copies are explicit (clone). The
//   consuming operations (add, sub, mul, div, neg) take their operands by
//   value; the *_assign kernels update a ball in place and are what hot loops
//   use. A binary result has the larger of the two precisions.
// - Absent results (std::nullopt) mean "no enclosure": a divisor containing
//   zero, a NaN corner in a quotient or power, a domain or pole violation of
//   an enclosure. No operation reports an error value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/bignum.hpp"

namespace quorvane {

// Checks a ball precision before a float of that precision is created.
void check_ball_precision(uint64_t prec);

class ArbBall {
 public:
  // [mid ± |rad|] at prec; a midpoint that prec bits cannot hold widens the radius.
  ArbBall(double mid, double rad, uint32_t prec);
  ArbBall(ArbBall&&) noexcept = default;
  ArbBall& operator=(ArbBall&&) noexcept = default;
  ArbBall& operator=(const ArbBall&) = delete;  // copies are explicit: clone()

  static ArbBall from_f64(double x, uint32_t prec);
  static ArbBall from_integer(const BigInt& n, uint32_t prec);
  static ArbBall from_rational(const BigRat& q, uint32_t prec);
  // A float of any precision; the radius is the exact rounding error, rounded up.
  static ArbBall from_float(const BigFloat& x, uint32_t prec);
  static ArbBall zero(uint32_t prec);
  static ArbBall whole_line(uint32_t prec);
  // The smallest ball of precision prec holding [lower, upper] (lower ≤ upper
  // assumed). A NaN end gives [NaN ± NaN]; an infinite end the whole line.
  static ArbBall from_endpoints(const BigFloat& lower, const BigFloat& upper, uint32_t prec);
  // Adopts a midpoint and a radius as they are (rounded to prec, the radius
  // upward); the caller vouches that they enclose.
  static ArbBall from_parts(BigFloat mid, BigFloat rad, uint32_t prec);

  const BigFloat& mid() const noexcept { return mid_; }
  const BigFloat& rad() const noexcept { return rad_; }
  uint32_t prec() const noexcept { return prec_; }

  // mid − rad rounded down and mid + rad rounded up, at prec.
  BigFloat lo() const;
  BigFloat hi() const;
  double mid_f64() const noexcept;  // to nearest
  double rad_f64() const noexcept;  // upward
  // "mid ± rad" in the ball forms (format_fixed6, format_exp2 of BigFloat).
  std::string text_body() const;
  double lo_f64() const noexcept;   // downward
  double hi_f64() const noexcept;   // upward

  // Exact membership of the double x (NaN is in no ball; a NaN ball holds nothing).
  bool contains(double x) const;
  // Exact membership of a rational; a ball with an infinite end tests the
  // rational's double instead.
  bool contains(const BigRat& q) const;
  // Widens the radius by `pad` ≥ 0, rounded up.
  void add_to_radius(const BigRat& pad);
  // Exact membership of zero: |mid| ≤ rad.
  bool contains_zero() const noexcept;
  bool is_exact() const noexcept;
  bool has_nan() const noexcept { return mid_.is_nan() || rad_.is_nan(); }
  // Equal midpoints and radii; precisions are not compared; NaN equals nothing.
  static bool eq(const ArbBall& a, const ArbBall& b) noexcept;
  ArbBall clone() const { return ArbBall(*this); }

  static ArbBall add(ArbBall a, ArbBall b);
  static ArbBall sub(ArbBall a, ArbBall b);
  static ArbBall mul(ArbBall a, ArbBall b);
  static std::optional<ArbBall> div(ArbBall a, ArbBall b);
  static ArbBall neg(ArbBall a);

  // In-place kernels of add, sub and mul: *this becomes *this ∘ b.
  void add_assign(const ArbBall& b);
  void sub_assign(const ArbBall& b);
  void mul_assign(const ArbBall& b);

  // Pads the radius by |mid| · 2^−prec (the rounding error of a midpoint
  // rounded to nearest at prec); a NaN or infinite midpoint makes it +∞.
  void add_rounding_error();

  // "[3.141593 ± 1.00e-3]".
  std::string to_string() const;

  // --- enclosures of functions (enclosures.cpp) ---------------------------------
  std::optional<ArbBall> sin() const;
  std::optional<ArbBall> cos() const;
  std::optional<ArbBall> tan() const;  // absent when the ball may hold a pole
  std::optional<ArbBall> exp() const;
  std::optional<ArbBall> log() const;  // absent when lo ≤ 0
  std::optional<ArbBall> sqrt() const;  // absent when lo < 0
  std::optional<ArbBall> asin() const;  // absent outside [−1, 1]
  std::optional<ArbBall> acos() const;
  std::optional<ArbBall> atan() const;
  std::optional<ArbBall> sinh() const;
  std::optional<ArbBall> cosh() const;
  std::optional<ArbBall> tanh() const;
  std::optional<ArbBall> erf() const;
  std::optional<ArbBall> erfc() const;
  std::optional<ArbBall> abs() const;
  std::optional<ArbBall> floor() const;
  std::optional<ArbBall> ceil() const;
  // Rounding half away from zero, as C's round.
  std::optional<ArbBall> round() const;
  // −1, 0 or 1: exact where the ball excludes 0 or is exactly 0, [−1, 1] or
  // a half of it where it holds 0.
  std::optional<ArbBall> sign() const;
  // Arb's enclosures (arb_enclosures.cpp): Γ is absent on a ball that may
  // hold a pole (0, −1, −2, …); the complete elliptic integrals K(m) and
  // E(m), of the parameter m, are absent unless the ball lies where they are
  // real and finite (m < 1; m ≤ 1 for E).
  std::optional<ArbBall> gamma() const;
  std::optional<ArbBall> elliptic_k() const;
  std::optional<ArbBall> elliptic_e() const;

  // Integer power by repeated squaring with the general product; absent for a
  // negative power of a ball holding zero (no enclosure, as for division) and
  // for a NaN corner.
  std::optional<ArbBall> pow_int(int64_t n) const;
  // Real power with a ball exponent: the hull of the corners (monotone in each
  // argument for a non-negative base). Absent where some point of the balls
  // has no real power: a base reaching below zero with an exponent that is
  // not an exact integer, and a pole (a base holding 0 with an exponent
  // reaching below 0), as for division.
  std::optional<ArbBall> pow(const ArbBall& exponent) const;

 private:
  ArbBall(const ArbBall& other);  // private: use clone()
  explicit ArbBall(uint32_t prec);  // [NaN ± NaN] storage at prec, to be filled

  BigFloat mid_;
  BigFloat rad_;
  uint32_t prec_;
};

// Legendre's incomplete integrals F(φ | m) and Π(n; φ | m) over balls, read
// as the real integrals from 0 to φ (Arb's values, quasi-periodic past
// ±π/2): absent unless the integral is real and finite at every point of
// the balls, that is m·sin²θ and n·sin²θ stay below 1 on the path (past
// ±π/2 on the path: m < 1 and n < 1). An amplitude ball that holds π/2
// with m = 1 is absent, so the pole is read only where no ball excludes it.
std::optional<ArbBall> elliptic_f_enclosure(const ArbBall& phi, const ArbBall& m);
// E(φ | m), the incomplete integral of the second kind, on the same terms
// (m·sin²θ below 1 on the path).
std::optional<ArbBall> elliptic_e_enclosure(const ArbBall& phi, const ArbBall& m);
std::optional<ArbBall> elliptic_pi_enclosure(const ArbBall& n, const ArbBall& phi, const ArbBall& m);

// atan2(y, x) (Arb's, π on the negative axis), min and max over balls;
// absent for a NaN operand, as the point evaluators give NaN there.
std::optional<ArbBall> atan2_enclosure(const ArbBall& y, const ArbBall& x);
std::optional<ArbBall> min_enclosure(const ArbBall& a, const ArbBall& b);
std::optional<ArbBall> max_enclosure(const ArbBall& a, const ArbBall& b);

// The double every point of the ball rounds to (to nearest, ties to even; an
// infinity past the range), or absent when two of its points round
// differently or it is not finite. A ball whose points all round to zero
// gives -0.0 when every point is negative, +0.0 otherwise (the sign of a
// value that may be 0 is not known).
std::optional<double> settled_double(const ArbBall& ball);
// The same of a ball's two ends, each already rounded to nearest.
std::optional<double> settled_ends(double lo, double hi);

// Text pieces of the ball forms: fixed notation with 6 decimals ("-0.250000")
// and exponent notation with 2 ("1.50e-7", "0.00e0"); "inf", "-inf", "NaN".
std::string format_fixed6(double x);
std::string format_exp2(double x);
// The same forms of an MPFR value: the float's text where the value is a
// float, the value's own digits where it is finite but beyond the float
// range (a root near 2^2000 is no "inf").
std::string format_fixed6(const BigFloat& x);
std::string format_exp2(const BigFloat& x);

}  // namespace quorvane
