#include "core/integrate/risch/sampling.hpp"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/numeric_eval/value_walk.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

// The one double evaluation (core/numeric_eval/value_walk.hpp) with the
// sampling checks' rules: x is the point, every other symbol and every Float
// is absent, the calls are those of `calls`, a relation compares its
// operands' values at the point.
class SamplingRules {
 public:
  static constexpr bool kFloatValues = false;

  SamplingRules(const ExprPool& pool, ExprId x, double v, SampledCalls calls)
      : pool_(pool), x_(x), v_(v), calls_(calls) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const {
    if (n_args != 1) return {};
    const FunctionHead head = pool_.function_head(id);
    if (head == FunctionHead::Other) {
      // cbrt has no row in the function table, so no evaluator of the
      // system computes it.
      if (pool_.node(id).as<FuncNode>().name != "cbrt") return {};
      return PointKernel{[](double v) { return std::cbrt(v); }, nullptr};
    }
    if (!sampled(head)) return {};
    return point_kernel(head, n_args);
  }
  std::optional<double> symbol_value(ExprId id) const {
    return id == x_ ? std::optional<double>(v_) : std::nullopt;
  }
  uint8_t decided_relation(ExprId, PredicateKind, std::span<const ExprId>) const { return kTruthUndecided; }

 private:
  const ExprPool& pool_;
  ExprId x_;
  double v_;
  SampledCalls calls_;

  bool sampled(FunctionHead head) const {
    switch (head) {
      case FunctionHead::Exp:
      case FunctionHead::Log:
      case FunctionHead::Sqrt: return true;
      case FunctionHead::Sin:
      case FunctionHead::Cos:
      case FunctionHead::Tan:
      case FunctionHead::Asin:
      case FunctionHead::Acos:
      case FunctionHead::Atan: return calls_ == SampledCalls::Elementary;
      default: return false;
    }
  }
};

}  // namespace

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v, SampledCalls calls) {
  (void)pool.node(x);
  std::unordered_map<ExprId, ValueSlot> slots;
  IdMemo<ValueSlot> memo(slots);
  const SamplingRules rules(pool, x, v, calls);
  ValueWalker<SamplingRules> walker(rules);
  return walk(walker, memo, WalkKey{e}).as_value();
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
