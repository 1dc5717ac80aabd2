#include "core/primitive/numeric_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ball/arb_ball.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kLanczos[9] = {0.9999999999998099,  676.5203681218851,     -1259.1392167224028,
                                771.3234287776531,   -176.6150291621406,    12.507343278686905,
                                -0.13857109526572012, 9.984369578019572e-06, 1.5056327351493116e-07};

// Carlson's symmetric integrals by duplication (B. C. Carlson, "Numerical
// computation of real or complex elliptic integrals", Numer. Algorithms 10,
// 1995): each step shrinks the arguments' spread about their mean fourfold,
// and a Taylor polynomial of the fifth order ends the sum once the spread is
// below about kCarlsonTolerance^(1/6) of the mean, leaving a relative error
// of about kCarlsonTolerance. Arguments: x, y, z ≥ 0, at most one of them
// zero, and p > 0; callers check that.
constexpr double kCarlsonTolerance = 1e-16;
// No finite arguments need more steps (the spread starts below 2^1100 of the
// mean and loses a factor 4 each time); a bound should anything slip through.
constexpr int kMaxDuplications = 600;

struct Duplication {
  double x, y, z;
  // λ = √x√y + √y√z + √z√x, and each argument moves to (it + λ)/4.
  double step() {
    const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
    const double lambda = sx * sy + sy * sz + sz * sx;
    x = (x + lambda) * 0.25;
    y = (y + lambda) * 0.25;
    z = (z + lambda) * 0.25;
    return lambda;
  }
};

// R_F(x, y, z) = ½ ∫₀^∞ dt / √((t + x)(t + y)(t + z)).
double carlson_rf(double x, double y, double z) {
  const double a0 = (x + y + z) / 3;
  const double q = std::max({std::fabs(a0 - x), std::fabs(a0 - y), std::fabs(a0 - z)}) /
                   std::pow(3 * kCarlsonTolerance, 1.0 / 6);
  Duplication d{x, y, z};
  double a = a0, scale = 1;  // scale = 4^-m
  for (int i = 0; i < kMaxDuplications && scale * q >= std::fabs(a); ++i) {
    a = (a + d.step()) * 0.25;
    scale *= 0.25;
  }
  const double dx = (a0 - x) * scale / a, dy = (a0 - y) * scale / a, dz = -(dx + dy);
  const double e2 = dx * dy - dz * dz, e3 = dx * dy * dz;
  return (1 - e2 / 10 + e3 / 14 + e2 * e2 / 24 - 3 * e2 * e3 / 44) / std::sqrt(a);
}

// R_C(1, 1 + t) for t > −1: atan(√t)/√t, atanh(√−t)/√−t below 0.
double carlson_rc_one(double t) {
  if (t == 0) return 1;
  if (t > 0) {
    const double r = std::sqrt(t);
    return std::atan(r) / r;
  }
  const double r = std::sqrt(-t);
  return std::atanh(r) / r;
}

// R_J(x, y, z, p) = (3/2) ∫₀^∞ dt / ((t + p) √((t + x)(t + y)(t + z))); with
// p = z it is R_D(x, y, z).
double carlson_rj(double x, double y, double z, double p) {
  const double a0 = (x + y + z + 2 * p) / 5;
  const double q = std::max({std::fabs(a0 - x), std::fabs(a0 - y), std::fabs(a0 - z), std::fabs(a0 - p)}) /
                   std::pow(kCarlsonTolerance / 4, 1.0 / 6);
  const double delta = (p - x) * (p - y) * (p - z);
  Duplication d{x, y, z};
  double a = a0, scale = 1, sum = 0, cube = 1;  // scale = 4^-m, cube = 4^-3m
  for (int i = 0; i < kMaxDuplications && scale * q >= std::fabs(a); ++i) {
    const double sp = std::sqrt(p);
    const double dm = (sp + std::sqrt(d.x)) * (sp + std::sqrt(d.y)) * (sp + std::sqrt(d.z));
    sum += scale * carlson_rc_one(cube * delta / (dm * dm)) / dm;
    const double lambda = d.step();
    p = (p + lambda) * 0.25;
    a = (a + lambda) * 0.25;
    scale *= 0.25;
    cube *= 0.015625;
  }
  const double dx = (a0 - x) * scale / a, dy = (a0 - y) * scale / a, dz = (a0 - z) * scale / a;
  const double dp = -(dx + dy + dz) / 2;
  const double e2 = dx * dy + dx * dz + dy * dz - 3 * dp * dp;
  const double e3 = dx * dy * dz + 2 * e2 * dp + 4 * dp * dp * dp;
  const double e4 = (2 * dx * dy * dz + e2 * dp + 3 * dp * dp * dp) * dp;
  const double e5 = dx * dy * dz * dp * dp;
  const double series = 1 - 3 * e2 / 14 + e3 / 6 + 9 * e2 * e2 / 88 - 3 * e4 / 22 - 9 * e2 * e3 / 52 + 3 * e5 / 26;
  return scale * series / (a * std::sqrt(a)) + 6 * sum;
}

// An amplitude as φ = r + count·π with |r| about π/2 at most, and sin r and
// cos r, for φ the exact double (as sin reads its argument). Past ±π/2 the
// reduction runs in MPFR with π to 128 bits past φ's integer part, and the
// sine and cosine are taken of the exact remainder: next to a multiple of
// π/2 the cosine is tiny, and the remainder rounded to a double would leave
// it only a few correct digits.
struct ReducedAmplitude {
  double remainder;
  double count;
  double sin, cos;
};

ReducedAmplitude reduce_amplitude(double phi) {
  if (std::fabs(phi) <= kHalfPi) return {phi, 0, std::sin(phi), std::cos(phi)};
  int exponent = 0;
  std::frexp(phi, &exponent);
  const mpfr_prec_t prec = std::max(exponent, 0) + 128;
  BigFloat pi(prec);
  mpfr_const_pi(pi.get_mutable(), MPFR_RNDN);
  BigFloat quotient(phi, prec);
  quotient /= pi;
  const BigInt count = quotient.to_integer_nearest();
  BigFloat remainder(phi, prec), scratch(prec);
  remainder.add_product(-count, pi, scratch);
  BigFloat sine(prec), cosine(prec);
  mpfr_sin_cos(sine.get_mutable(), cosine.get_mutable(), remainder.get(), MPFR_RNDN);
  return {remainder.to_double(), count.to_double(), sine.to_double(), cosine.to_double()};
}

// 1 − t·sin²r. For 0 < t ≤ 1 past sin²r = ½ it is (1 − t) + t·cos²r, a sum
// of two terms that are not negative, and above 1 it is cos²r − (t − 1)·sin²r,
// whose cancellation leaves only the error of cos²r: the direct form would
// lose the digits of a tiny result (t and sin²r both next to 1) to the
// rounding of t·sin²r, on either side of t = 1, and could even turn its sign.
double one_minus(double t, double s2, double c2) {
  if (t > 1) return c2 - (t - 1) * s2;
  if (t > 0 && s2 > 0.5) return (1 - t) + t * c2;
  return 1 - t * s2;
}

// 1 − t·sin²θ at the largest sin²θ on the path from 0 to φ: at φ itself while
// the path stays inside (−π/2, π/2), else at ±π/2. The domains are decided on
// this value, the one the forms take, so a point next to their edge is not
// let in with a negative Δ² nor turned away with a positive one. No double
// is π/2: the double nearest it lies 6.1e-17 below, where F(φ | 1) is
// finite (38.03), and the forms take cos²φ of the exact double, which keeps
// its digits where sin²φ already rounds to 1 (F(φ|1) = atanh(sin φ) to
// about fifteen digits). The pole at π/2 itself belongs to the exact
// amplitudes (poles.hpp), which the point evaluator reads in balls.
double path_one_minus(double t, const ReducedAmplitude& r) {
  if (r.count != 0 || r.cos == 0) return 1 - t;
  return one_minus(t, r.sin * r.sin, r.cos * r.cos);
}

// The three incomplete integrals over an amplitude r with |r| ≤ π/2 (about),
// in Carlson's forms with s = sin r, c² = cos²r, Δ² = 1 − m s²:
// F = s R_F(c², Δ², 1), E = F − (m/3) s³ R_D(c², Δ², 1),
// Π = F + (n/3) s³ R_J(c², Δ², 1, 1 − n s²).
enum class Kind { First, Second, Third };

double incomplete_reduced(Kind kind, double n, const ReducedAmplitude& r, double m) {
  if (r.remainder == 0) return r.remainder;
  const double s = r.sin, c2 = r.cos * r.cos, s2 = s * s;
  const double d2 = one_minus(m, s2, c2);
  const double f = s * carlson_rf(c2, d2, 1);
  if (kind == Kind::First) return f;
  const double s3 = s2 * s;
  if (kind == Kind::Second) return f - m / 3 * s3 * carlson_rj(c2, d2, 1, 1);
  return f + n / 3 * s3 * carlson_rj(c2, d2, 1, one_minus(n, s2, c2));
}

// Π(n|m), the complete third kind, for n < 1 and m < 1.
double complete_third(double n, double m) {
  const double k = carlson_rf(0, 1 - m, 1);
  return k + n / 3 * carlson_rj(0, 1 - m, 1, 1 - n);
}

// An incomplete integral at any amplitude in its domain. The integrand has
// period π, so φ = r + kπ gives the value at r plus 2k times the complete
// integral; `complete` is that (called only when k ≠ 0).
template <class Complete>
double incomplete(Kind kind, double n, const ReducedAmplitude& reduced, double m, Complete complete) {
  const double part = incomplete_reduced(kind, n, reduced, m);
  if (reduced.count == 0) return part;
  return part + (2 * reduced.count) * complete();
}

bool any_nan(double a, double b, double c = 0) { return std::isnan(a) || std::isnan(b) || std::isnan(c); }

}  // namespace

double erf_approximation(double x) {
  double t = 1 / (std::fabs(x) * 0.3275911 + 1);
  double p = ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t;
  double y = 1 - std::exp(x * (-x)) * p;
  return x >= 0 ? y : -y;
}

double gamma_correctly_rounded(double x) {
  BigFloat t(x, 53);
  return t.assign_gamma().to_double();
}

double gamma_lanczos(double x) {
  if (x < 0.5) return kPi / (std::sin(kPi * x) * gamma_lanczos(1 - x));
  double z = x - 1;
  double a = kLanczos[0];
  for (int i = 1; i < 9; ++i) a += kLanczos[i] / (z + i);
  double t = (z + 7) + 0.5;
  const double scaled_power = std::pow(t, z + 0.5) * kSqrtTwoPi;
  if (std::isinf(scaled_power) && std::isfinite(x)) {
    // From x ≈ 142.2 the power alone passes the double range while Γ(x)
    // stays finite up to x ≈ 171.62: take it as the square of its root,
    // with e^-t between the halves. Below, the order above is kept exactly.
    const double root = std::pow(t, (z + 0.5) * 0.5);
    return ((std::exp(-t) * root) * (root * kSqrtTwoPi)) * a;
  }
  return (std::exp(-t) * scaled_power) * a;
}

std::optional<double> elliptic_k(double m) {
  if (m >= 1) return std::nullopt;
  double a = 1, b = std::sqrt(1 - m);
  for (int i = 0; i < 100; ++i) {
    if (std::fabs(a - b) <= 1e-16 * std::fabs(a)) break;
    double na = (a + b) * 0.5, nb = std::sqrt(a * b);
    a = na;
    b = nb;
  }
  return kPi / (a + a);
}

std::optional<double> elliptic_e_complete(double m) {
  if (m >= 1) {
    if (std::fabs(m - 1) < 1e-15) return 1.0;
    return std::nullopt;
  }
  double k = *elliptic_k(m);
  double a = 1, b = std::sqrt(1 - m), s = m * 0.5, w = 1;
  for (int i = 0; i < 40; ++i) {
    double c = (a - b) * 0.5;
    if (std::fabs(c) <= 1e-15 * std::fabs(a)) break;
    double na = (b + a) * 0.5, nb = std::sqrt(b * a);
    a = na;
    b = nb;
    s = s + (w * c) * c;
    w = w + w;
  }
  return k * (1 - s);
}

std::optional<double> elliptic_e_incomplete(double phi, double m) {
  if (any_nan(phi, m) || !std::isfinite(phi)) return std::nullopt;
  const ReducedAmplitude reduced = reduce_amplitude(phi);
  // √(1 − sin²θ) = |cos θ|: each half period adds 2, and E(r|1) = sin r.
  if (m == 1) return reduced.sin + 2 * reduced.count;
  if (m > 1) {
    // The integrand is real while m·sin²θ ≤ 1 on the path, which then stays
    // inside (−π/2, π/2).
    if (!(path_one_minus(m, reduced) >= 0)) return std::nullopt;
    return incomplete_reduced(Kind::Second, 0, reduced, m);
  }
  return incomplete(Kind::Second, 0, reduced, m, [m] { return *elliptic_e_complete(m); });
}

std::optional<double> elliptic_f(double phi, double m) {
  if (any_nan(phi, m) || !std::isfinite(phi)) return std::nullopt;
  // m·sin²θ reaching 1 on the path is a pole the integral does not survive
  // (at m = 1 the amplitude π/2 is one).
  const ReducedAmplitude reduced = reduce_amplitude(phi);
  if (!(path_one_minus(m, reduced) > 0)) return std::nullopt;
  return incomplete(Kind::First, 0, reduced, m, [m] { return *elliptic_k(m); });
}

namespace {

// Below this characteristic the two Carlson terms of Π cancel to a value
// about √−n times smaller than either (n = −10^40: every digit), so the
// value is read in balls instead (about a hundred times the cost).
constexpr double kCancellingCharacteristic = -1.0;

// Π(n; φ | m) at the exact doubles, from Arb's enclosure at rising precision
// until its ends round to one double; the precision covers the ≈ log2(√−n)
// bits the cancellation costs (2048 bits reach n = −10^300). Absent where
// none settles it.
std::optional<double> elliptic_pi_in_balls(double n, double phi, double m) {
  for (uint32_t prec : {128u, 256u, 512u, 1024u, 2048u}) {
    const std::optional<ArbBall> v = elliptic_pi_enclosure(ArbBall::from_f64(n, prec), ArbBall::from_f64(phi, prec),
                                                           ArbBall::from_f64(m, prec));
    // No ball at one precision (an imaginary part Arb cannot yet show to
    // be 0) may have one at the next.
    if (!v) continue;
    if (std::optional<double> d = settled_double(*v)) return d;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> elliptic_pi(double n, double phi, double m) {
  if (any_nan(n, phi, m) || !std::isfinite(phi)) return std::nullopt;
  // 1 − n·sin²θ reaching 0 on the path is a pole as well: no value, as for
  // m·sin²θ reaching 1. Past π/2 both n and m are below 1.
  const ReducedAmplitude reduced = reduce_amplitude(phi);
  if (!(path_one_minus(m, reduced) > 0) || !(path_one_minus(n, reduced) > 0)) return std::nullopt;
  if (n < kCancellingCharacteristic) {
    if (std::optional<double> v = elliptic_pi_in_balls(n, phi, m)) return v;
  }
  return incomplete(Kind::Third, n, reduced, m, [n, m] { return complete_third(n, m); });
}

bool elliptic_near_pole(double n, double phi, double m) {
  if (any_nan(n, phi, m) || !std::isfinite(phi)) return true;
  constexpr double kNear = 0.0625;
  const ReducedAmplitude reduced = reduce_amplitude(phi);
  return !(path_one_minus(m, reduced) >= kNear) || !(path_one_minus(n, reduced) >= kNear);
}

ExprId elliptic_derivative(ExprId phi, ExprId m, ExprPool& pool) {
  ExprId sin_phi = pool.func(FunctionHead::Sin, {phi});
  ExprId sq = pool.pow(sin_phi, pool.integer_i64(2));
  ExprId msq = pool.mul({m, sq});
  ExprId neg = pool.mul({pool.integer_i64(-1), msq});
  ExprId sum = pool.add({pool.integer_i64(1), neg});
  return pool.func(FunctionHead::Sqrt, {sum});
}

}  // namespace quorvane
