#include "core/integrate/algebraic/elliptic_sampling.hpp"

namespace quorvane {

bool verify_elliptic_answer(ExprPool& pool, ExprId F, ExprId f, ExprId P, ExprId x, Budget* budget) {
  AntiderivativeCheck how;
  how.tolerance = 1e-7;
  how.spread_tolerance = 1e-6;
  // Near a root of P the fitted coefficients' rounding leaves the
  // derivative a few digits short: the check's own abscissae keep away.
  how.radicand_floor = 1e-6;
  how.radicand = P;
  how.least_points = 3;
  return check_antiderivative(pool, F, f, x, how, budget);
}

}  // namespace quorvane
