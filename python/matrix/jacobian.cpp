// quorvane.jacobian: the pool of the first function serves the call; every
// item of both lists must belong to it (PoolError otherwise); x_vec holds
// Symbols (ValueError otherwise).
#include "core/diff/jacobian.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/matrix/objects.hpp"
#include "python/matrix/registration.hpp"

namespace quorvane::py {

namespace {

constexpr Param kJacobianParams[] = {{"f_vec"}, {"x_vec"}};
constexpr Signature kJacobianSig{"jacobian", nullptr, SigKind::Function, kJacobianParams,
                                 "The Jacobian of f_vec with respect to x_vec: a Matrix with one row per function "
                                 "and one column per variable, entry (i, j) the derivative of f_vec[i] with "
                                 "respect to x_vec[j]."};

PyRef py_jacobian(ModuleState& st, const BoundArgs<2>& a) {
  PyObject* pool = nullptr;
  const std::vector<ExprId> functions = expr_list_arg_shared_pool(st, a[0], "f_vec", &pool);
  if (functions.empty()) throw_value_error("f_vec and x_vec must be non-empty");
  const std::vector<ExprId> vars = symbol_list_arg(st, a[1], "x_vec", pool);
  if (vars.empty()) throw_value_error("f_vec and x_vec must be non-empty");
  // A differentiation failure is the area's DiffError, with its code and
  // remediation, as diff raises it.
  std::vector<ExprId> entries = jacobian(functions, vars, core_pool(pool), &st.interrupt);
  Matrix m{std::move(entries), functions.size(), vars.size()};
  return PyMatrix::wrap(st, MatrixValue{std::move(m), PyRef::borrow(pool)});
}

}  // namespace

void add_jacobian(ModuleBuilder& m) { m.add_function(function<kJacobianSig, py_jacobian>()); }

}  // namespace quorvane::py
