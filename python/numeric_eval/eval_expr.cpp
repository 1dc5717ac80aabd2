// eval_expr(expr, bindings): the double value of an expression under a dict of
// symbol values.
#include "python/numeric_eval/eval_expr.hpp"

#include "core/numeric_eval/eval_expr.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

constexpr Param kEvalExprParams[] = {{"expr"}, {"bindings"}};
constexpr Signature kEvalExprSig{"eval_expr", nullptr, SigKind::Function, kEvalExprParams,
                                 "Value of `expr` as a float, with `bindings` mapping symbols (Expr) to numbers."};

PyObject* eval_expr_fn(ModuleState& st, const BoundArgs<2>& a) {
  PyObject* dict = a[1];
  if (!PyDict_Check(dict)) with_argument("bindings", [&] { throw_conversion_error(dict, "PyDict"); });
  // A DerivedResult stands for its value; any other non-Expr is refused
  // with the bare conversion message.
  std::optional<PoolId> expr = expr_or_result(st, a[0]);
  if (!expr) throw_conversion_error(a[0], "Expr");
  PyObject* pool_object = expr->pool;
  // A snapshot of the items: a value's __float__ may change the dict.
  PyRef items = PyRef::checked(PyDict_Items(dict));
  const Py_ssize_t n = PyList_GET_SIZE(items.get());
  EvalBindings bindings;
  bindings.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    if (!is_expr(st, key)) throw_conversion_error(key, "Expr");
    if (pool_of(PyExpr::object(key)) != pool_object) throw_pool_mismatch();
    const double v = PyFloat_AsDouble(value);
    if (v == -1.0 && PyErr_Occurred()) throw PythonErrorSet{};
    bindings[PyExpr::value(key).id] = v;
  }
  std::optional<double> result = eval_expr(expr->id, bindings, core_pool(pool_object));
  if (!result) throw_value_error("expression could not be evaluated (unbound variable or unsupported node)");
  return PyFloat_FromDouble(*result);
}

}  // namespace

void add_eval_functions(ModuleBuilder& m) { m.add_function(function<kEvalExprSig, eval_expr_fn>()); }

}  // namespace quorvane::py
