#include "core/integrate/risch/sampling.hpp"

#include <cmath>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/algebraic/bottom_up.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v) {
  using R = std::optional<double>;
  return bottom_up<R>(
      e,
      [&](ExprId id) -> std::vector<ExprId> {
        if (id == x) return {};
        const ExprNode& node = pool.node(id);
        if (const auto* a = node.get_if<AddNode>()) return a->terms;
        if (const auto* m = node.get_if<MulNode>()) return m->factors;
        if (const auto* p = node.get_if<PowNode>()) return {p->base, p->exponent};
        if (const auto* f = node.get_if<FuncNode>()) return f->args.size() == 1 ? f->args : std::vector<ExprId>{};
        return {};
      },
      [&](ExprId id, const std::vector<const R*>& kids) -> R {
        if (id == x) return v;
        const ExprNode& node = pool.node(id);
        if (const auto* i = node.get_if<IntegerNode>()) return i->value.to_double();
        if (const auto* q = node.get_if<RationalNode>()) return q->value.to_double();
        for (const R* k : kids) {
          if (!*k) return std::nullopt;
        }
        if (node.get_if<AddNode>() != nullptr) {
          double s = 0.0;
          for (const R* k : kids) s += **k;
          return s;
        }
        if (node.get_if<MulNode>() != nullptr) {
          double p = 1.0;
          for (const R* k : kids) p *= **k;
          return p;
        }
        if (node.get_if<PowNode>() != nullptr) return std::pow(**kids[0], **kids[1]);
        if (const auto* f = node.get_if<FuncNode>()) {
          if (f->args.size() != 1) return std::nullopt;
          const double a = **kids[0];
          if (f->name == "exp") return std::exp(a);
          if (f->name == "log") return std::log(a);
          if (f->name == "sqrt") return std::sqrt(a);
          if (f->name == "cbrt") return std::cbrt(a);
        }
        return std::nullopt;
      },
      nullptr);
}

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget) {
  ExprId D;
  try {
    D = simplify(diff(F, x, pool, budget).value, pool, budget).value;
  } catch (const AreaError&) {
    return false;
  }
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
