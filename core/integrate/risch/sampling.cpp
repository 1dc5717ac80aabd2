#include "core/integrate/risch/sampling.hpp"

#include <iterator>

namespace quorvane {

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget) {
  // Beyond the first three, points where a logarithm or a root of the
  // integrand has no real value on the others.
  constexpr double kPoints[] = {0.55, 1.3, 2.1, 2.9, 3.7, 4.6, 0.3, 5.5, 7.1, 9.3, -0.7, -1.9, -3.3};
  constexpr double kTolerance = 1e-6;
  AntiderivativeCheck how;
  for (double a : kPoints) how.points.push_back({a, kTolerance});
  how.least_points = 2;
  return check_antiderivative(pool, F, f, x, how, budget);
}

}  // namespace quorvane
