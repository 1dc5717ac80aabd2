/*
 * Builds the integrals as raw pool nodes, with a minus sign written as a product by −1, and leaves
 * the factor for a linear argument to the caller.
 */
#include "core/primitive/antiderivative_rules.hpp"

namespace quorvane::antiderivatives {

ExprId sin(ExprPool& pool, ExprId u) {
  return pool.mul({pool.integer_i64(-1), pool.func(FunctionHead::Cos, {u})});
}

ExprId cos(ExprPool& pool, ExprId u) { return pool.func(FunctionHead::Sin, {u}); }

ExprId exp(ExprPool& pool, ExprId u) { return pool.func(FunctionHead::Exp, {u}); }

ExprId log(ExprPool& pool, ExprId u) {
  const ExprId u_log_u = pool.mul({u, pool.func(FunctionHead::Log, {u})});
  return pool.add({u_log_u, pool.mul({pool.integer_i64(-1), u})});
}

}  // namespace quorvane::antiderivatives
