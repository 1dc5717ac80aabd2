#include "core/integrate/algebraic/elliptic_sampling.hpp"

#include <algorithm>
#include <cmath>

namespace quorvane {

bool verify_elliptic_answer(ExprPool& pool, ExprId F, ExprId f, ExprId P, ExprId x, Budget* budget,
                            const std::vector<double>& scaled,
                            const std::vector<std::pair<double, double>>& sized) {
  AntiderivativeCheck how;
  how.tolerance = 1e-7;
  how.spread_tolerance = 1e-6;
  // Near a root of P the fitted coefficients' rounding leaves the
  // derivative a few digits short: the check's own abscissae keep away.
  how.radicand_floor = 1e-6;
  how.radicand = P;
  how.scaled_abscissae = scaled;
  how.sized_abscissae = sized;
  how.least_points = 3;
  return check_antiderivative(pool, F, f, x, how, budget);
}

namespace {

// The check's own points reach this far (its abscissae from 0.15, the
// spread out to 400 past the outer roots).
constexpr double kOwnReachLow = 0.1;
constexpr double kOwnReachHigh = 400.0;
constexpr double kBeside = 8.0;
constexpr double kBeyond = 64.0;
constexpr double kOffZeroStep = 1.37;
constexpr int kOffZeroTries = 4;
constexpr double kZeroShare = 1e-3;

// log2 of the tropical roots of p: the slopes of the upper convex hull of
// (i, log2|c_i|) over its nonzero coefficients.
std::vector<double> log2_tropical_roots(const QPoly& p) {
  std::vector<std::pair<double, double>> hull;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].is_zero()) continue;
    const std::pair<double, double> v{double(i), p[i].numerator_log2_abs() - p[i].denominator_log2()};
    // Drop the last vertex while it lies on or below the chord to v.
    while (hull.size() >= 2) {
      const auto& [x1, y1] = hull[hull.size() - 2];
      const auto& [x2, y2] = hull.back();
      if ((y2 - y1) * (v.first - x1) <= (v.second - y1) * (x2 - x1)) {
        hull.pop_back();
      } else {
        break;
      }
    }
    hull.push_back(v);
  }
  std::vector<double> out;
  for (size_t k = 0; k + 1 < hull.size(); ++k) {
    out.push_back((hull[k].second - hull[k + 1].second) / (hull[k + 1].first - hull[k].first));
  }
  return out;
}

std::vector<double> doubles(const QPoly& p) {
  std::vector<double> out;
  for (const BigRat& c : p) out.push_back(c.to_double());
  return out;
}

// Σ |c_i|·|t|^i.
double term_sizes(const std::vector<double>& p, double t) {
  double acc = 0.0;
  for (size_t i = p.size(); i-- > 0;) acc = acc * std::fabs(t) + std::fabs(p[i]);
  return acc;
}

}  // namespace

std::vector<double> scaled_abscissae(const QPoly& poly, const QPoly& num, const QPoly& den) {
  const QPoly p = qpoly_trim(poly), N = qpoly_trim(num), D = qpoly_trim(den);
  const std::vector<double> pd = doubles(p), nd = doubles(N), dd = doubles(D);
  // Keep |x|^deg of every polynomial, and its coefficients, in doubles.
  const size_t degree = std::max({p.size(), N.size(), D.size(), size_t(2)}) - 1;
  const double reach = 900.0 / double(degree);
  // The point beyond every break first: it sees the integrand's leading
  // term, which a cap on the count must keep.
  std::vector<double> magnitudes{0.0};
  double largest = std::log2(kOwnReachHigh);
  for (const QPoly* q : {&N, &D, &p}) {
    for (double r : log2_tropical_roots(*q)) {
      if (!std::isfinite(r)) continue;
      if (r + std::log2(kBeside) > std::log2(kOwnReachHigh) || r - std::log2(kBeside) < std::log2(kOwnReachLow)) {
        magnitudes.push_back(r - std::log2(kBeside));
        magnitudes.push_back(r);
        magnitudes.push_back(r + std::log2(kBeside));
      }
      largest = std::max(largest, r);
    }
  }
  magnitudes[0] = largest + std::log2(kBeyond);
  std::vector<double> out;
  for (double m : magnitudes) {
    if (!(std::fabs(m) <= reach)) continue;
    for (const double sign : {1.0, -1.0}) {
      double t = sign * std::exp2(m);
      for (int k = 0; k < kOffZeroTries && std::fabs(horner_f64(nd, t)) < kZeroShare * term_sizes(nd, t); ++k) {
        t *= kOffZeroStep;
      }
      const double v = horner_f64(pd, t);
      if (!(v > 0.0) || !std::isfinite(v) || horner_f64(dd, t) == 0.0) continue;
      // One point per stretch of a few percent.
      const bool near = std::any_of(out.begin(), out.end(), [&](double o) {
        return (o > 0) == (t > 0) && std::fabs(std::log(std::fabs(o / t))) < 0.05;
      });
      if (!near) out.push_back(t);
    }
  }
  if (out.size() > kMaxScaledAbscissae) out.resize(kMaxScaledAbscissae);
  return out;
}

}  // namespace quorvane
