#include "core/integrate/algebraic/elliptic_sampling.hpp"

namespace quorvane {

bool verify_elliptic_answer(ExprPool& pool, ExprId F, ExprId f, ExprId P, const std::vector<double>& p, ExprId x,
                            Budget* budget) {
  constexpr double kAbscissae[] = {-3.5, -2.7, -1.6, -0.9, -0.4, 0.15, 0.3, 0.55, 0.7,
                                   0.9,  1.1,  1.4,  1.9,  2.6,  3.4,  4.7, 5.3};
  constexpr double kTolerance = 1e-7;
  constexpr double kSpreadTolerance = 1e-6;
  // Near a root of P the fitted coefficients' rounding leaves the
  // derivative a few digits short: the fixed abscissae keep away.
  constexpr double kFixedFloor = 1e-6;
  AntiderivativeCheck how;
  for (double a : kAbscissae) how.points.push_back({a, kTolerance, kFixedFloor});
  for (double a : spread_abscissae(p)) how.points.push_back({a, kSpreadTolerance, 0.0});
  how.radicand = P;
  how.least_points = 3;
  return check_antiderivative(pool, F, f, x, how, budget);
}

}  // namespace quorvane
