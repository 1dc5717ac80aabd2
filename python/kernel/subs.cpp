// quorvane.subs: substitution followed by folding of constant conditions.
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "core/kernel/subs.hpp"
#include "python/module_builder.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

ExprId expr_in_pool(PyObject* value, PyObject* pool_object) {
  if (as_expr(value)->pool != pool_object) throw_pool_mismatch();
  return as_expr(value)->id;
}

// A key or value of the mapping as a node of the pool. Python ints are always
// exact Integers, whatever their size; floats and objects with __float__
// become 53-bit Floats; anything else goes through its decimal text.
ExprId substitution_value(PyObject* value, PyObject* pool_object) {
  ExprPool& pool = core_pool(pool_object);
  if (is_expr(value)) return expr_in_pool(value, pool_object);
  if (is_derived_result(value)) {
    const auto* d = reinterpret_cast<DerivedResultObject*>(value);
    if (d->pool != pool_object) throw_pool_mismatch();
    return d->result->value;
  }
  if (PyLong_Check(value)) return pool.integer(bigint_from_pylong(value));
  if (!PyFloat_Check(value) && PyIndex_Check(value)) {
    PyRef index = PyRef::checked(PyNumber_Index(value));
    return pool.integer(bigint_from_pylong(index.get()));
  }
  if (PyFloat_Check(value) ||
      (Py_TYPE(value)->tp_as_number != nullptr && Py_TYPE(value)->tp_as_number->nb_float != nullptr)) {
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) throw PythonErrorSet{};
    return pool.float_(d, 53);
  }
  return py_int_to_integer(pool, value);
}

const Param kSubsParams[] = {{"expr"}, {"mapping"}};
const Signature kSubsSig{"subs", nullptr, SigKind::Function, kSubsParams,
                         "Replace every key of `mapping` in `expr` by its value (Expr, number or integer text), "
                         "then decide the conditions that became constant."};

PyObject* subs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<2> a(kSubsSig, args, nargs, kwnames);
    ExprObject* expr = expr_arg(a[0], "expr");
    PyObject* mapping = a[1];
    with_argument("mapping", [&] {
      if (!PyDict_Check(mapping)) throw_conversion_error(mapping, "PyDict");
    });
    PyObject* pool_object = expr->pool;
    // The items are taken once; a conversion that runs Python code (str())
    // and resizes the dict is refused rather than walked half-way.
    const Py_ssize_t size = PyDict_GET_SIZE(mapping);
    PyRef items = PyRef::checked(PyDict_Items(mapping));
    SubstitutionMap map;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      ExprId key = substitution_value(PyTuple_GET_ITEM(item, 0), pool_object);
      ExprId value = substitution_value(PyTuple_GET_ITEM(item, 1), pool_object);
      if (PyDict_GET_SIZE(mapping) != size) throw_runtime_error("dictionary changed size during iteration");
      map[key] = value;
    }
    ExprPool& pool = core_pool(pool_object);
    ExprId result = fold_constant_conditions(pool, substitute(pool, expr->id, map));
    return make_expr(pool_object, result).release();
  });
}

}  // namespace

void add_subs_function(ModuleBuilder& m) { m.add_function(kSubsSig, subs); }

}  // namespace quorvane::py
