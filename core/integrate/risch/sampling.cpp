/*
 * Hands the check to check_antiderivative with default settings and returns its answer unchanged.
 */
#include "core/integrate/risch/sampling.hpp"

namespace quorvane {

bool verify_by_sampling(ExprPool& pool, ExprId F, ExprId f, ExprId x, Budget* budget) {
  return check_antiderivative(pool, F, f, x, AntiderivativeCheck{}, budget);
}

}  // namespace quorvane
