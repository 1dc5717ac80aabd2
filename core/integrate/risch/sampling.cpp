#include "core/integrate/risch/sampling.hpp"

#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diff/diff.hpp"
#include "core/errors/area_error.hpp"
#include "core/numeric_eval/value_walk.hpp"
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

namespace {

// The one double evaluation (core/numeric_eval/value_walk.hpp) with the
// sampling checks' rules: x is the point, every other symbol and every Float
// is absent, the calls are those of `calls`, a relation compares its
// operands' values at the point.
class SamplingRules {
 public:
  static constexpr bool kFloatValues = false;

  SamplingRules(const ExprPool& pool, ExprId x, double v, UnaryF64 (*calls)(std::string_view))
      : pool_(pool), x_(x), v_(v), calls_(calls) {}

  const ExprNode& node(ExprId id) const { return pool_.node(id); }
  PointKernel kernel(ExprId id, size_t n_args) const {
    if (n_args != 1) return {};
    return PointKernel{calls_(pool_.node(id).as<FuncNode>().name), nullptr};
  }
  std::optional<double> symbol_value(ExprId id) const {
    return id == x_ ? std::optional<double>(v_) : std::nullopt;
  }
  uint8_t decided_relation(ExprId, PredicateKind, std::span<const ExprId>) const { return kTruthUndecided; }

 private:
  const ExprPool& pool_;
  ExprId x_;
  double v_;
  UnaryF64 (*calls_)(std::string_view);
};

}  // namespace

std::optional<double> numeric_eval_at(const ExprPool& pool, ExprId e, ExprId x, double v,
                                      UnaryF64 (*calls)(std::string_view)) {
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
