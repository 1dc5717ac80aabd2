#include "core/primitive/numeric_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/base/bignum.hpp"

namespace quorvane {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kLanczos[9] = {0.9999999999998099,  676.5203681218851,     -1259.1392167224028,
                                771.3234287776531,   -176.6150291621406,    12.507343278686905,
                                -0.13857109526572012, 9.984369578019572e-06, 1.5056327351493116e-07};

bool finite(double x) { return std::isfinite(x); }

// The larger of two values, a NaN giving way to the other.
double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// Saturating double → int64 conversion (NaN gives 0).
int64_t saturate_i64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.223372036854775807e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.223372036854775808e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// Whether m·sin²θ stays below 1 for θ between 0 and φ (checked only for m > 0 or NaN).
bool path_inside_domain(double phi, double m) {
  if (m <= 0) return true;
  double lo = std::isnan(phi) ? 0.0 : std::min(phi, 0.0);
  double hi = std::isnan(phi) ? 0.0 : std::max(phi, 0.0);
  double slo = std::sin(lo) * std::sin(lo);
  double shi = std::sin(hi) * std::sin(hi);
  double s = max_ignoring_nan(slo, shi);
  int64_t k0 = saturate_i64(std::ceil((lo - kHalfPi) / kPi));
  if (k0 <= 9223372036854775803LL) {
    for (int64_t k = k0; k <= k0 + 3; ++k) {
      double p = static_cast<double>(k) * kPi + kHalfPi;
      if (lo <= p && p <= hi) s = 1.0;
    }
  }
  return s * m < 1;
}

// The quadrature's whole cost: an integrand it cannot resolve to its
// tolerance in double precision (m·sin²θ within rounding of 1, a pole of Π
// beside the path) would otherwise split every interval down to the depth
// limit, 2^50 samples; past this many intervals the value is refused.
constexpr int64_t kMaxQuadratureIntervals = int64_t{1} << 20;

std::optional<double> simpson(const std::function<double(double)>& g, double a, double b, double fa, double fb,
                              double fm, double whole, double eps, int depth, int64_t& intervals_left) {
  if (--intervals_left < 0) return std::nullopt;
  double mid = (a + b) * 0.5;
  double l = (a + mid) * 0.5, r = (b + mid) * 0.5;
  double fl = g(l), fr = g(r);
  if (!finite(fl) || !finite(fr)) return std::nullopt;
  double left = ((4 * fl + fa) + fm) * ((mid - a) / 6);
  double right = ((4 * fr + fm) + fb) * ((b - mid) / 6);
  double delta = (left + right) - whole;
  if (depth == 0 || 15 * eps >= std::fabs(delta)) return (left + right) + delta / 15;
  auto lhs = simpson(g, a, mid, fa, fm, fl, left, eps * 0.5, depth - 1, intervals_left);
  if (!lhs) return std::nullopt;
  auto rhs = simpson(g, mid, b, fm, fb, fr, right, eps * 0.5, depth - 1, intervals_left);
  if (!rhs) return std::nullopt;
  return *lhs + *rhs;
}

std::optional<double> incomplete(double phi, double m, const std::function<double(double)>& g) {
  if (!path_inside_domain(phi, m)) return std::nullopt;
  if (phi == 0) return 0.0;
  double g0 = g(0.0), gphi = g(phi), gmid = g(phi * 0.5);
  if (!finite(g0) || !finite(gphi) || !finite(gmid)) return std::nullopt;
  double whole = ((4 * gmid + g0) + gphi) * (phi / 6);
  return elliptic_quadrature(g, 0.0, phi, g0, gphi, gmid, whole, 1e-11, 50);
}

// φ = remainder + count·π with |remainder| about π/2 at most, for φ the
// exact double (as sin reads its argument): π carries 128 bits past φ's
// integer part, so the remainder is right to far below its last bit
// however large φ is.
struct PiMultiple {
  double remainder;
  double count;
};

PiMultiple reduce_by_pi(double phi) {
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
  return {remainder.to_double(), count.to_double()};
}

// An incomplete integral whose integrand has period π, with m < 1: each
// period adds twice the complete integral, so the quadrature runs over the
// remainder alone and its cost does not grow with |φ|.
std::optional<double> incomplete_by_periods(double phi, double m, std::optional<double> (*complete)(double),
                                            const std::function<double(double)>& g) {
  if (!(m < 1) || !std::isfinite(phi) || std::fabs(phi) <= kHalfPi) return incomplete(phi, m, g);
  const PiMultiple reduced = reduce_by_pi(phi);
  const std::optional<double> part = incomplete(reduced.remainder, m, g);
  const std::optional<double> whole = complete(m);
  if (!part || !whole) return std::nullopt;
  return *part + (2 * reduced.count) * *whole;
}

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
  return incomplete_by_periods(phi, m, elliptic_e_complete, [m](double t) {
    double s = std::sin(t) * std::sin(t);
    return std::sqrt(1 - m * s);
  });
}

std::optional<double> elliptic_f(double phi, double m) {
  return incomplete_by_periods(phi, m, elliptic_k, [m](double t) {
    double s = std::sin(t) * std::sin(t);
    return 1 / std::sqrt(1 - m * s);
  });
}

std::optional<double> elliptic_pi(double n, double phi, double m) {
  // 1 − n·sin²θ reaching 0 between 0 and φ is a pole the integral does not
  // survive: no value, as for m·sin²θ reaching 1.
  if (!path_inside_domain(phi, n)) return std::nullopt;
  return incomplete(phi, m, [n, m](double t) {
    double s = std::sin(t) * std::sin(t);
    double d = 1 - n * s;
    if (d == 0) return std::numeric_limits<double>::quiet_NaN();
    return 1 / (d * std::sqrt(1 - s * m));
  });
}

std::optional<double> elliptic_quadrature(const std::function<double(double)>& g, double a, double b, double fa,
                                          double fb, double fm, double whole, double eps, int depth) {
  int64_t intervals_left = kMaxQuadratureIntervals;
  return simpson(g, a, b, fa, fb, fm, whole, eps, depth, intervals_left);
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
