#include "core/integrate/risch/sampling.hpp"

#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

UnaryF64 from_table(std::span<const std::pair<std::string_view, UnaryF64>> table, std::string_view name) {
  for (const auto& [n, f] : table) {
    if (n == name) return f;
  }
  return nullptr;
}

constexpr std::pair<std::string_view, UnaryF64> kElementary[] = {
    {"exp", [](double v) { return std::exp(v); }},   {"log", [](double v) { return std::log(v); }},
    {"sqrt", [](double v) { return std::sqrt(v); }}, {"cbrt", [](double v) { return std::cbrt(v); }},
    {"sin", [](double v) { return std::sin(v); }},   {"cos", [](double v) { return std::cos(v); }},
    {"tan", [](double v) { return std::tan(v); }},   {"asin", [](double v) { return std::asin(v); }},
    {"acos", [](double v) { return std::acos(v); }}, {"atan", [](double v) { return std::atan(v); }},
};
// The first four rows.
constexpr size_t kExpLogRoots = 4;

}  // namespace

UnaryF64 exp_log_root_f64(std::string_view name) {
  return from_table(std::span(kElementary).first(kExpLogRoots), name);
}

UnaryF64 elementary_f64(std::string_view name) { return from_table(kElementary, name); }

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v,
                                      UnaryF64 (*calls)(std::string_view)) {
  using R = std::optional<double>;
  auto call_of = [&](const ExprNode& node) -> UnaryF64 {
    const auto* f = node.get_if<FuncNode>();
    return f != nullptr && f->args.size() == 1 ? calls(f->name) : nullptr;
  };
  return bottom_up<R>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (id == x) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        if (const auto* p = node.get_if<PowNode>()) return {p->base, p->exponent};
        // An unknown call's argument is not evaluated: the value is absent anyway.
        if (call_of(node) != nullptr) return node.as<FuncNode>().args;
        return {};
      },
      [&](ExprId id, const std::vector<const R*>& kids) -> R {
        if (id == x) return v;
        const ExprNode& node = pool.node(id);
        if (const auto* i = node.get_if<IntegerNode>()) return i->value.to_double();
        if (const auto* q = node.get_if<RationalNode>()) return q->value.to_double();
        const NodeKind k = node.kind();
        const UnaryF64 unary = call_of(node);
        if (k != NodeKind::Add && k != NodeKind::Mul && k != NodeKind::Pow && unary == nullptr) return std::nullopt;
        for (const R* r : kids) {
          if (!*r) return std::nullopt;
        }
        if (unary != nullptr) return unary(**kids[0]);
        if (k == NodeKind::Pow) return std::pow(**kids[0], **kids[1]);
        double acc = k == NodeKind::Add ? 0.0 : 1.0;
        for (const R* r : kids) acc = k == NodeKind::Add ? acc + **r : acc * **r;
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

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget) {
  const std::optional<ExprId> derivative = simplified_derivative(pool, F, x, budget);
  if (!derivative) return false;
  const ExprId D = *derivative;
  constexpr double kTolerance = 1e-6;
  // The first three decide when they are finite; the rest stand in for
  // points where a logarithm or a root has no real value.
  constexpr double kPoints[] = {0.55, 1.3, 2.1, 2.9, 3.7, 4.6, 0.3, 5.5, 7.1, 9.3};
  constexpr int kNeeded = 2;
  int agree = 0;
  for (size_t i = 0; i < std::size(kPoints); ++i) {
    if (i >= 3 && agree >= kNeeded) break;
    const std::optional<double> dv = numeric_eval_at(pool, D, x, kPoints[i]);
    const std::optional<double> fv = numeric_eval_at(pool, f, x, kPoints[i]);
    if (!dv || !fv) return false;
    if (!std::isfinite(*dv) || !std::isfinite(*fv)) continue;
    if (std::fabs(*dv - *fv) > (std::fabs(*fv) + 1) * kTolerance) return false;
    ++agree;
  }
  return agree >= kNeeded;
}

}  // namespace quorvane
