// Extraction cost functions over the datatype's operator names. They are
// offered to callers; the simplifier's extraction is the engine's own (the
// smallest term), and simplify_egraph_with accepts one without calling it.
// Child costs are summed from zero; every function is pure.
#pragma once

#include <span>
#include <string_view>

namespace quorvane {

class EgraphCostFunction {
 public:
  virtual ~EgraphCostFunction() = default;
  virtual double cost(std::string_view op, std::span<const double> child_costs) const = 0;
};

// 1 + the sum of the child costs.
class AstSizeCost final : public EgraphCostFunction {
 public:
  double cost(std::string_view op, std::span<const double> child_costs) const override;
};
// 1 + the largest child cost (NaN passed over, 0 when none).
class AstDepthCost final : public EgraphCostFunction {
 public:
  double cost(std::string_view op, std::span<const double> child_costs) const override;
};
// A weight per operator (Num, Var 0.1; Add 1; Mul 1.5; Pow 3; the five calls 5; any other 2) + the sum.
class OpCost final : public EgraphCostFunction {
 public:
  double cost(std::string_view op, std::span<const double> child_costs) const override;
};
// s = 1 + the sum; Pow 2s; an Add or Sub of two children both above 1 costs 3s.
class PowPenaltyCost final : public EgraphCostFunction {
 public:
  double cost(std::string_view op, std::span<const double> child_costs) const override;
};
// s = 1 + the sum; Mul adds 1e-6 per child.
class MulTiebreakCost final : public EgraphCostFunction {
 public:
  double cost(std::string_view op, std::span<const double> child_costs) const override;
};

inline const AstSizeCost ast_size_cost{};
inline const AstDepthCost ast_depth_cost{};
inline const OpCost op_cost{};
inline const PowPenaltyCost pow_penalty_cost{};
inline const MulTiebreakCost mul_tiebreak_cost{};

}  // namespace quorvane
