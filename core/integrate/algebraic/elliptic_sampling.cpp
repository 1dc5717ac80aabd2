#include "core/integrate/algebraic/elliptic_sampling.hpp"

#include <cmath>
#include <functional>


namespace quorvane {

namespace {

constexpr double kAbscissae[] = {-3.5, -2.7, -1.6, -0.9, -0.4, 0.15, 0.3, 0.55,
                                 0.7,  0.9,  1.1,  1.4,  1.9,  2.6,  3.4, 4.7};
constexpr double kLastHigherKindAbscissa = 5.3;
constexpr double kTolerance = 1e-7;
constexpr int kLeastAgreement = 3;

// G against the expected values at the abscissae; expected(a) is absent
// where the abscissa is to be skipped before G is evaluated.
bool agrees_at_abscissae(const ExprPool& pool, ExprId G, ExprId x, bool higher_kind,
                         const std::function<std::optional<double>(double)>& expected) {
  int agree = 0;
  auto one = [&](double a) -> std::optional<bool> {
    const std::optional<double> w = expected(a);
    if (!w) return std::nullopt;
    const std::optional<double> v = eval_at_f64(pool, G, x, a);
    if (!v || !std::isfinite(*v) || !std::isfinite(*w)) return std::nullopt;
    return std::fabs(*v - *w) <= (std::fabs(*w) + 1.0) * kTolerance;
  };
  for (double a : kAbscissae) {
    const std::optional<bool> r = one(a);
    if (r && !*r) return false;
    if (r) ++agree;
  }
  if (higher_kind) {
    const std::optional<bool> r = one(kLastHigherKindAbscissa);
    if (r && !*r) return false;
    if (r) ++agree;
  }
  return agree >= kLeastAgreement;
}

}  // namespace

double horner_f64(const std::vector<double>& p, double t) {
  double acc = 0.0;
  for (size_t i = p.size(); i-- > 0;) acc = acc * t + p[i];
  return acc;
}

std::optional<double> eval_at_f64(const ExprPool& pool, ExprId e, ExprId x, double t) {
  return numeric_eval_at(pool, e, x, t, elementary_f64);
}

bool verify_elliptic_first_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, double c, ExprId x,
                                Budget* budget) {
  const std::optional<ExprId> G = simplified_derivative(pool, F, x, budget);
  if (!G) return false;
  return agrees_at_abscissae(pool, *G, x, false, [&](double a) -> std::optional<double> {
    const double P = horner_f64(p, a);
    if (!(P > 1e-6)) return std::nullopt;
    return c / std::sqrt(P);
  });
}

bool verify_elliptic_higher_kind(ExprPool& pool, ExprId F, const std::vector<double>& p, const std::vector<double>& N,
                                 const std::vector<double>& D, ExprId x, Budget* budget) {
  const std::optional<ExprId> G = simplified_derivative(pool, F, x, budget);
  if (!G || p.empty() || D.empty()) return false;
  return agrees_at_abscissae(pool, *G, x, true, [&](double a) -> std::optional<double> {
    const double P = horner_f64(p, a);
    const double d = horner_f64(D, a);
    if (!(P > 1e-6) || std::fabs(d) < 1e-12) return std::nullopt;
    return horner_f64(N, a) / d * std::sqrt(P);
  });
}

}  // namespace quorvane
