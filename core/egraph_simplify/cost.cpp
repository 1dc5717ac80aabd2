/*
 * Gives five ways to price an operator from its name and the costs already found for its children.
 * All but the depth cost start from a plain sum of the child costs, so a childless operator gets
 * its base amount alone.
 */
#include "core/egraph_simplify/cost.hpp"

#include <cmath>

namespace quorvane {

namespace {

double sum_of(std::span<const double> child_costs) {
  double sum = 0.0;
  for (double c : child_costs) sum += c;
  return sum;
}

double size_of(std::span<const double> child_costs) { return 1.0 + sum_of(child_costs); }

double operator_weight(std::string_view op) {
  if (op == "Num" || op == "Var") return 0.1;
  if (op == "Add") return 1.0;
  if (op == "Mul") return 1.5;
  if (op == "Pow") return 3.0;
  if (op == "Sin" || op == "Cos" || op == "Exp" || op == "Log" || op == "Sqrt") return 5.0;
  return 2.0;
}

}  // namespace

double AstSizeCost::cost(std::string_view, std::span<const double> child_costs) const { return size_of(child_costs); }

double AstDepthCost::cost(std::string_view, std::span<const double> child_costs) const {
  // Starting at zero gives a leaf cost 1 and keeps a negative child cost from lowering the result.
  double largest = 0.0;
  for (double c : child_costs) {
    if (!std::isnan(c) && c > largest) largest = c;
  }
  return 1.0 + largest;
}

double OpCost::cost(std::string_view op, std::span<const double> child_costs) const {
  return operator_weight(op) + sum_of(child_costs);
}

double PowPenaltyCost::cost(std::string_view op, std::span<const double> child_costs) const {
  const double s = size_of(child_costs);
  if (op == "Pow") return 2.0 * s;
  // Both comparisons are strict, so two leaves of cost 1 give 3, while children of 2 and 3 give 3
  // * 6 = 18.
  if ((op == "Add" || op == "Sub") && child_costs.size() == 2 && child_costs[0] > 1.0 && child_costs[1] > 1.0) {
    return 3.0 * s;
  }
  return s;
}

double MulTiebreakCost::cost(std::string_view op, std::span<const double> child_costs) const {
  const double s = size_of(child_costs);
  // Two children of cost 1 give 3.000002 for a Mul and 3 for any other operator.
  return op == "Mul" ? s + 0.000001 * static_cast<double>(child_costs.size()) : s;
}

}  // namespace quorvane
