#include "core/integrate/algebraic/elliptic_sampling.hpp"

#include <cmath>
#include <functional>
#include <string_view>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/kernel/queries.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

constexpr double kAbscissae[] = {-3.5, -2.7, -1.6, -0.9, -0.4, 0.15, 0.3, 0.55,
                                 0.7,  0.9,  1.1,  1.4,  1.9,  2.6,  3.4, 4.7};
constexpr double kLastHigherKindAbscissa = 5.3;
constexpr double kTolerance = 1e-7;
constexpr int kLeastAgreement = 3;

double (*unary_f64(std::string_view name))(double) {
  static constexpr std::pair<std::string_view, double (*)(double)> kTable[] = {
      {"sin", [](double v) { return std::sin(v); }},   {"cos", [](double v) { return std::cos(v); }},
      {"tan", [](double v) { return std::tan(v); }},   {"exp", [](double v) { return std::exp(v); }},
      {"log", [](double v) { return std::log(v); }},   {"asin", [](double v) { return std::asin(v); }},
      {"acos", [](double v) { return std::acos(v); }}, {"atan", [](double v) { return std::atan(v); }},
      {"sqrt", [](double v) { return std::sqrt(v); }}, {"cbrt", [](double v) { return std::cbrt(v); }},
  };
  for (const auto& [n, f] : kTable) {
    if (n == name) return f;
  }
  return nullptr;
}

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
  using R = std::optional<double>;
  return bottom_up<R>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (id == x) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* f = node.get_if<FuncNode>()) {
          return f->args.size() == 1 && unary_f64(f->name) ? f->args : std::vector<ExprId>{};
        }
        const NodeKind k = node.kind();
        return k == NodeKind::Add || k == NodeKind::Mul || k == NodeKind::Pow ? children(pool, id)
                                                                               : std::vector<ExprId>{};
      },
      [&](ExprId id, const std::vector<const R*>& parts) -> R {
        if (id == x) return t;
        const ExprNode& node = pool.node(id);
        if (const auto* i = node.get_if<IntegerNode>()) return i->value.to_double();
        if (const auto* q = node.get_if<RationalNode>()) return q->value.to_double();
        const NodeKind k = node.kind();
        const auto* f = node.get_if<FuncNode>();
        double (*unary)(double) = f != nullptr && f->args.size() == 1 ? unary_f64(f->name) : nullptr;
        if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow && unary == nullptr) return std::nullopt;
        for (const R* r : parts) {
          if (!*r) return std::nullopt;
        }
        if (unary != nullptr) return unary(**parts[0]);
        if (k == NodeKind::Pow) return std::pow(**parts[0], **parts[1]);
        double acc = k == NodeKind::Add ? 0.0 : 1.0;
        for (const R* r : parts) acc = k == NodeKind::Add ? acc + **r : acc * **r;
        return acc;
      },
      nullptr);
}

std::optional<ExprId> simplified_derivative(ExprPool& pool, ExprId F, ExprId x, Budget* budget) {
  try {
    return simplify(diff(F, x, pool, budget).value, pool, budget).value;
  } catch (const AreaError&) {
    return std::nullopt;
  }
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
