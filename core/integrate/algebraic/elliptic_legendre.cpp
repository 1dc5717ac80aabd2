#include "core/integrate/algebraic/elliptic_legendre.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/base/bignum.hpp"

namespace quorvane {

namespace {

// The roots in the configuration legendre_reduce and amplitude_poles read:
// real roots in decreasing order, pairs in the order of the split.
std::optional<RootSplit> sorted_roots(const std::vector<double>& p) {
  const std::optional<std::vector<Complex>> z = durand_kerner_roots(p);
  if (!z) return std::nullopt;
  RootSplit s = split_roots(*z);
  // A NaN root never comes out of a finite polynomial in practice; the
  // order puts it last so the comparison stays a strict weak order.
  std::stable_sort(s.reals.begin(), s.reals.end(), [](double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a > b;
  });
  return s;
}

}  // namespace

QuarticPairMap quartic_pair_map(double alpha1, double beta1, double alpha2, double beta2, double lead) {
  QuarticPairMap out;
  if (beta1 == 0.0 || beta2 == 0.0 || std::isnan(beta1) || std::isnan(beta2) || lead == 0.0) return out;
  const double e = std::fabs(beta1), f = std::fabs(beta2), g = e * f;
  if (g < 1e-30) return out;
  // λ solves g·λ² − S·λ + g = 0, and μ = (λ·e/f − 1)/(λ² − 1). C = √μ and
  // D' = √(1 − μ) magnify an error of μ near 0 or 1 to its square root:
  // pairs with one real part (a biquadratic, (x² + 2)(x² + 3)) have μ = 1
  // exactly, and 1 − μ formed by subtraction left D' near 1e-8 and the
  // answer's derivative off by as much. Every difference below is formed
  // without cancellation: D as a product, λ₋ as 2g/(S + √D), and λ − e/f,
  // λ − f/e as (X ± √D)/(2g) with X² − D = −4a·e² (resp. −4a·f²), a the
  // squared distance of the real parts.
  const double a = (alpha1 - alpha2) * (alpha1 - alpha2);
  const double S = a + beta2 * beta2 + beta1 * beta1;
  const double D = (a + (e - f) * (e - f)) * (a + (e + f) * (e + f));
  if (!(D >= 0.0)) return out;
  const double root_d = std::sqrt(D);
  // (X + s·√D)/(2g) for s = ±1, through (X² − D)/(X − s·√D) where the sum cancels.
  auto over_2g = [&](double X, double s, double k) {
    const double sum = X * s >= 0.0 ? X + s * root_d : -4.0 * a * k * k / (X - s * root_d);
    return sum / (2.0 * g);
  };
  for (const double s : {1.0, -1.0}) {
    const double lambda = s > 0.0 ? (S + root_d) / (2.0 * g) : 2.0 * g / (S + root_d);
    const double l2 = lambda * lambda;
    const double u = 1.0 - l2;
    if (!(std::isfinite(lambda) && lambda > 0.0) || !(u > 0.0 && u < 1.0) || std::fabs(l2 - 1.0) < 1e-15) continue;
    const double minus_f_over_e = over_2g(a + e * e - f * f, s, f);  // λ − f/e
    const double minus_e_over_f = over_2g(a + f * f - e * e, s, e);  // λ − e/f
    double mu = (e / f) * minus_f_over_e / (l2 - 1.0);
    double one_minus_mu = lambda * minus_e_over_f / (l2 - 1.0);
    if (!std::isfinite(mu) || !std::isfinite(one_minus_mu) || mu < -1e-9 || mu > 1.000000001) continue;
    mu = std::clamp(mu, 0.0, 1.0);
    one_minus_mu = std::clamp(one_minus_mu, 0.0, 1.0);
    const double C = std::sqrt(mu), Dp = std::sqrt(one_minus_mu);
    const double I = l2 * C * C + Dp * Dp;
    const double tol = (std::fabs(I) + 1.0) * 1e-7;
    const double r = (Dp * Dp + C * C) * I / (lead * e * e);
    const std::pair<double, double> patterns[] = {{e, Dp}, {-e, Dp}, {e, -Dp}, {-e, -Dp}};
    for (const auto& [eps, delta] : patterns) {
      const double T = -alpha1 * C - eps * delta;
      const double O = eps * C - alpha1 * delta;
      if (std::fabs(C * O - delta * T - eps) <= 1e-7 && std::fabs(delta * O + l2 * C * T + alpha2 * I) <= tol &&
          std::isfinite(r) && r > 0.0) {
        // t(x) decreases when ε < 0, and so does atan(t(x)): the scale
        // takes the sign of ε to keep the derivative 1/sqrt(P).
        const double scale = eps > 0.0 ? std::sqrt(r) : -std::sqrt(r);
        return QuarticPairMap{true, C, T, delta, O, u, scale};
      }
    }
  }
  return out;
}

LegendreForm legendre_reduce(const std::vector<double>& p, int d, double lead, ExprId x, ExprPool& pool) {
  LegendreForm out;
  const std::optional<RootSplit> split = sorted_roots(p);
  if (!split) return out;
  const std::vector<double>& e = split->reals;
  const auto& pairs = split->pairs;
  const double J = 1.0 / std::sqrt(std::fabs(lead));
  auto num = [&](double v) { return exact_number_from_f64(v, pool); };
  const ExprId minus_one = pool.integer_i64(-1);
  auto inv = [&](ExprId a) { return pool.pow(a, minus_one); };
  auto neg = [&](ExprId a) { return pool.mul({minus_one, a}); };
  auto shifted = [&](double root) { return pool.add({x, num(-root)}); };
  if (d == 3 && e.size() == 3 && pairs.empty()) {
    const double delta = e[0] - e[2];
    if (!(delta > 0.0)) return out;
    const ExprId inner = pool.mul({num(delta), inv(shifted(e[2]))});
    return {true, J * (-2.0 / std::sqrt(delta)), (e[1] - e[2]) / delta,
            pool.func("asin", {pool.func("sqrt", {inner})})};
  }
  if (d == 3 && e.size() == 1 && pairs.size() == 1) {
    const auto [a, b] = pairs[0];
    const double M = (e[0] - a) * (e[0] - a) + b * b;
    if (M == 0.0) return out;
    const double A = std::sqrt(M);
    const ExprId t = shifted(e[0]);
    const ExprId ratio = pool.mul({pool.add({num(A), neg(t)}), inv(pool.add({num(A), t}))});
    return {true, J / std::sqrt(A), (a - e[0] + A) / (2.0 * A), pool.func("acos", {ratio})};
  }
  if (d == 4 && e.size() == 4 && pairs.empty()) {
    const double d23 = e[1] - e[2], d13 = e[0] - e[2], d24 = e[1] - e[3];
    if (!(d23 > 0.0 && d13 > 0.0 && d24 > 0.0)) return out;
    const ExprId inner =
        pool.mul({pool.mul({num(d24), shifted(e[2])}), inv(pool.mul({num(d23), shifted(e[3])}))});
    return {true, J * 2.0 / std::sqrt(d13 * d24), d23 * (e[0] - e[3]) / (d13 * d24),
            pool.func("asin", {pool.func("sqrt", {inner})})};
  }
  if (d == 4 && e.size() == 2 && pairs.size() == 1) {
    const auto [a, b] = pairs[0];
    const double A2 = b * b + (e[0] - a) * (e[0] - a), B2 = b * b + (e[1] - a) * (e[1] - a);
    if (A2 == 0.0 || B2 == 0.0) return out;
    const double A = std::sqrt(A2), B = std::sqrt(B2);
    const ExprId u = pool.mul({pool.add({num(e[0]), neg(x)}), num(B)});
    const ExprId v = pool.mul({shifted(e[1]), num(A)});
    const ExprId ratio = pool.mul({pool.add({u, neg(v)}), inv(pool.add({u, v}))});
    const double m = ((e[0] - e[1]) * (e[0] - e[1]) - (A - B) * (A - B)) / (4.0 * A * B);
    return {true, J / std::sqrt(A * B), m, pool.func("acos", {ratio})};
  }
  if (d == 4 && e.empty() && pairs.size() == 2) {
    const QuarticPairMap map = quartic_pair_map(pairs[0].first, pairs[0].second, pairs[1].first, pairs[1].second, lead);
    if (!map.ok) return out;
    // atan(t) of t = (R·x + T)/(U·x + O) jumps by π where U·x + O vanishes,
    // and EllipticF(atan(t), m) by 2·K(m) with it, inside the interval where
    // the integrand is continuous. t is the slope of z(x) = (U·x + O) +
    // i·(R·x + T), a point on a line that misses 0 (R·O ≠ T·U); the argument
    // of z, continuous in x, is arg(n) + atan(κ·(x − x_n)), with n = z(x_n)
    // the line's point nearest 0 and κ = Im((U + i·R)/n): the same tangent
    // at every x, hence the same derivative, and no jump anywhere.
    const double along = map.U * map.U + map.R * map.R;
    const double xn = -(map.O * map.U + map.T * map.R) / along;
    const double nr = map.O + xn * map.U, ni = map.T + xn * map.R;
    const double kappa = (map.R * nr - map.U * ni) / (nr * nr + ni * ni);
    if (!std::isfinite(xn) || !std::isfinite(kappa)) return out;
    const ExprId angle = pool.func("atan", {pool.add({pool.mul({num(kappa), x}), num(-kappa * xn)})});
    return {true, map.scale, map.m, pool.add({num(std::atan2(ni, nr)), angle})};
  }
  return out;
}

std::vector<double> amplitude_poles(const std::vector<double>& p, int d) {
  const std::optional<RootSplit> split = sorted_roots(p);
  if (!split) return {};
  const std::vector<double>& e = split->reals;
  const auto& pairs = split->pairs;
  std::optional<double> pole;
  if (d == 3 && e.size() == 3 && pairs.empty()) {
    pole = e[2];
  } else if (d == 3 && e.size() == 1 && pairs.size() == 1) {
    const auto [a, b] = pairs[0];
    pole = e[0] - std::sqrt((e[0] - a) * (e[0] - a) + b * b);
  } else if (d == 4 && e.size() == 4 && pairs.empty()) {
    pole = e[3];
  } else if (d == 4 && e.size() == 2 && pairs.size() == 1) {
    const auto [a, b] = pairs[0];
    const double A = std::sqrt(b * b + (e[0] - a) * (e[0] - a)), B = std::sqrt(b * b + (e[1] - a) * (e[1] - a));
    if (std::fabs(A - B) > 1e-12) pole = (e[1] * A - e[0] * B) / (A - B);
  } else if (d == 4 && e.empty() && pairs.size() == 2) {
    const double lead = p.empty() ? 1.0 : p.back();
    const QuarticPairMap map = quartic_pair_map(pairs[0].first, pairs[0].second, pairs[1].first, pairs[1].second, lead);
    if (map.ok && std::fabs(map.U) > 1e-12) pole = -map.O / map.U;
  }
  if (!pole || !std::isfinite(*pole)) return {};
  return {*pole};
}

BigRat exact_rational_from_f64(double v) {
  // v = mantissa·2^(exponent − 53) with an integral 53-bit mantissa.
  int exponent = 0;
  const double fraction = std::frexp(v, &exponent);
  BigInt mantissa(int64_t(std::ldexp(fraction, 53)));
  const int shift = exponent - 53;
  if (shift >= 0) return BigRat(mantissa.mul_2exp(uint64_t(shift)));
  BigInt den(1);
  den.mul_2exp(uint64_t(-shift));
  return BigRat(mantissa, den);
}

ExprId exact_number_from_f64(double v, ExprPool& pool) {
  if (std::fabs(v) <= 2147483647.0 && v == std::trunc(v)) return pool.integer_i64(int64_t(v));
  if (!std::isfinite(v)) return pool.integer_i64(0);
  const BigRat q = exact_rational_from_f64(v);
  return pool.rational(q.numerator(), q.denominator());
}

}  // namespace quorvane
