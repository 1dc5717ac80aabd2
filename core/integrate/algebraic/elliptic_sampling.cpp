#include "core/integrate/algebraic/elliptic_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/integrate/algebraic/elliptic_legendre.hpp"


namespace quorvane {

namespace {

constexpr double kAbscissae[] = {-3.5, -2.7, -1.6, -0.9, -0.4, 0.15, 0.3, 0.55,
                                 0.7,  0.9,  1.1,  1.4,  1.9,  2.6,  3.4, 4.7};
constexpr double kLastHigherKindAbscissa = 5.3;
constexpr double kTolerance = 1e-7;
constexpr int kLeastAgreement = 3;
// The spread abscissae sit near branch points and far out, where double
// evaluation of the derivative loses a few more digits than at the fixed
// ones; a false answer misses there by far more.
constexpr double kSpreadTolerance = 1e-6;
constexpr double kFixedFloor = 1e-6;
constexpr double kSingularStep = 1e-5;
constexpr double kInteriorFractions[] = {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98};
constexpr double kOuterOffsets[] = {0.05, 0.3, 1.0, 2.5, 6.0, 10.0, 20.0, 50.0, 120.0, 400.0};
// Around re ± b·i, in units of b.
constexpr double kPairOffsets[] = {-3.0, -1.5, -1.0, -0.6, -0.3, 0.0, 0.3, 0.6, 1.0, 1.5, 3.0};

// G against the expected values at the abscissae; expected(a, floor) is
// absent where P(a) ≤ floor or the abscissa is otherwise to be skipped
// before G is evaluated. The fixed abscissae skip P ≤ 1e-6; the spread ones
// only P ≤ 0, so that an interval where P stays below 1e-6 (between the
// roots 0 and 1/1000 of x(x − 1/1000)(x − 1)) is checked too.
bool agrees_at_abscissae(const ExprPool& pool, ExprId G, ExprId x, bool higher_kind, const std::vector<double>& spread,
                         const std::function<std::optional<double>(double, double)>& expected) {
  std::vector<SampleGap> samples;
  auto one = [&](double a) {
    const std::optional<double> w = expected(a, kFixedFloor);
    if (!w) return;
    const std::optional<double> v = eval_at_f64(pool, G, x, a);
    if (!v || !std::isfinite(*v) || !std::isfinite(*w)) return;
    samples.push_back({std::fabs(*v - *w), std::fabs(*w), kTolerance});
  };
  for (double a : kAbscissae) one(a);
  if (higher_kind) one(kLastHigherKindAbscissa);
  if (samples.size() < size_t(kLeastAgreement)) return false;
  // A fit can match the fixed abscissae and still drift away from them, or
  // hold on one real interval of P > 0 and not on another: every interval
  // where the integrand is real is sampled, far out included. Where the
  // derivative has no real value there (an amplitude whose sine passes ±1
  // lies on a branch cut of EllipticF, and the continuation of the answer is
  // not an antiderivative: for 1/sqrt(x^3 - x) on (-1, 0) its derivative is
  // the integrand's negative), the answer is not known to hold and is
  // refused. Only a pole (an infinite value) is passed over, and a point
  // where the formula is singular (atan(-2/x) at 0 gives 0/0) stands for
  // its two close neighbours, which must hold.
  enum class Verdict { Compared, Pole, NoValue };
  auto at = [&](double a) {
    const std::optional<double> w = expected(a, 0.0);
    if (!w || !std::isfinite(*w)) return Verdict::Pole;
    const std::optional<double> v = eval_at_f64(pool, G, x, a);
    if (!v || std::isnan(*v)) return Verdict::NoValue;
    if (std::isinf(*v)) return Verdict::Pole;
    samples.push_back({std::fabs(*v - *w), std::fabs(*w), kSpreadTolerance});
    return Verdict::Compared;
  };
  for (double a : spread) {
    if (at(a) != Verdict::NoValue) continue;
    const double h = kSingularStep * (1.0 + std::fabs(a));
    if (at(a - h) != Verdict::Compared || at(a + h) != Verdict::Compared) return false;
  }
  return gaps_within_scale(samples);
}

}  // namespace

std::vector<double> spread_abscissae(const std::vector<double>& p) {
  std::vector<double> roots;
  std::vector<std::pair<double, double>> pairs;
  if (const std::optional<std::vector<ComplexF64>> z = durand_kerner_roots(p)) {
    RootSplit split = split_roots(*z);
    roots = std::move(split.reals);
    pairs = std::move(split.pairs);
  }
  roots.erase(std::remove_if(roots.begin(), roots.end(), [](double r) { return !std::isfinite(r); }), roots.end());
  std::sort(roots.begin(), roots.end());
  std::vector<double> out;
  auto keep = [&](double t) {
    if (horner_f64(p, t) > 0.0) out.push_back(t);
  };
  // Beside a pair of roots just off the real line an answer's amplitude
  // can turn complex on a short stretch (7.28 to 7.4 beside 7.446 ± 0.218i)
  // that the points between real roots never reach.
  for (const auto& [re, im] : pairs) {
    if (!std::isfinite(re) || !std::isfinite(im)) continue;
    for (double k : kPairOffsets) {
      // Not on top of a real root (x(x^2 + 1): the pair's real part is the
      // root 0), where an answer has no double value to compare.
      const double a = re + k * im;
      const bool near_root = std::any_of(roots.begin(), roots.end(), [&](double r) { return std::fabs(a - r) < 0.01 * im; });
      if (!near_root) keep(a);
    }
  }
  if (roots.empty()) {
    keep(0.0);
    for (double o : kOuterOffsets) {
      keep(o);
      keep(-o);
    }
    return out;
  }
  for (double o : kOuterOffsets) keep(roots.front() - o);
  for (size_t i = 0; i + 1 < roots.size(); ++i) {
    for (double f : kInteriorFractions) keep(roots[i] + (roots[i + 1] - roots[i]) * f);
  }
  for (double o : kOuterOffsets) keep(roots.back() + o);
  return out;
}

bool gaps_within_scale(const std::vector<SampleGap>& samples) {
  double scale = 0.0;
  for (const SampleGap& s : samples) {
    if (!std::isfinite(s.gap) || !std::isfinite(s.size)) return false;
    scale = std::max(scale, s.size);
  }
  return std::all_of(samples.begin(), samples.end(), [&](const SampleGap& s) { return s.gap <= s.tol * scale; });
}

double horner_f64(const std::vector<double>& p, double t) {
  double acc = 0.0;
  for (size_t i = p.size(); i-- > 0;) acc = acc * t + p[i];
  return acc;
}

std::optional<double> eval_at_f64(const ExprPool& pool, ExprId e, ExprId x, double t) {
  return numeric_eval_at(pool, e, x, t, SampledCalls::Elementary);
}

bool verify_elliptic_first_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, double c, ExprId x,
                                Budget* budget) {
  const std::optional<ExprId> G = simplified_derivative(pool, F, x, budget);
  if (!G) return false;
  return agrees_at_abscissae(pool, *G, x, false, spread_abscissae(p), [&](double a, double floor) -> std::optional<double> {
    const double P = horner_f64(p, a);
    if (!(P > floor)) return std::nullopt;
    return c / std::sqrt(P);
  });
}

bool verify_elliptic_higher_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, const std::vector<double>& N,
                                 const std::vector<double>& D, ExprId x, Budget* budget) {
  const std::optional<ExprId> G = simplified_derivative(pool, F, x, budget);
  if (!G || p.empty() || D.empty()) return false;
  return agrees_at_abscissae(pool, *G, x, true, spread_abscissae(p), [&](double a, double floor) -> std::optional<double> {
    const double P = horner_f64(p, a);
    const double d = horner_f64(D, a);
    if (!(P > floor) || std::fabs(d) < 1e-12) return std::nullopt;
    return horner_f64(N, a) / d * std::sqrt(P);
  });
}

}  // namespace quorvane
