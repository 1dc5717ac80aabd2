// quorvane.subs: substitution followed by folding of constant conditions.
#include "core/kernel/subs.hpp"
#include "core/zero_test/zero_test.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

enum class MappingSide { Key, Value };

// A key or value of the mapping as a node of the pool. Python ints are always
// exact Integers, whatever their size; a numbers.Rational (Fraction) is its
// exact Rational; floats and objects with __float__ become 53-bit Floats;
// anything else goes through its decimal text. A key
// that is none of these (a str naming a symbol, most often) is a TypeError
// naming the argument; a value keeps the integer reading's refusals.
ExprId substitution_value(ModuleState& st, PyObject* value, PyObject* pool_object, MappingSide side) {
  ExprPool& pool = core_pool(pool_object);
  if (std::optional<PoolId> e = expr_or_result(st, value)) {
    if (e->pool != pool_object) throw_pool_mismatch();
    return e->id;
  }
  if (PyLong_Check(value)) return pool.integer(bigint_from_pylong(value));
  if (!PyFloat_Check(value) && PyIndex_Check(value)) {
    PyRef index = PyRef::checked(PyNumber_Index(value));
    return pool.integer(bigint_from_pylong(index.get()));
  }
  if (std::optional<ExprId> q = PyFloat_Check(value) ? std::nullopt : exact_rational_operand(pool, value)) return *q;
  if (PyFloat_Check(value) ||
      (Py_TYPE(value)->tp_as_number != nullptr && Py_TYPE(value)->tp_as_number->nb_float != nullptr)) {
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) throw PythonErrorSet{};
    return pool.float_(d, 53);
  }
  if (side == MappingSide::Value) return py_int_to_integer(st, pool, value);
  std::string text;
  if (std::optional<ExprId> id = py_integer_or_text(pool, value, text)) return *id;
  throw_type_error("argument 'mapping': a key must be an Expr, a number or an integer text, not '" +
                   type_name(value) + "'" + (text.empty() ? "" : " (" + shortened_text(text, 40) + ")"));
}

constexpr Param kSubsParams[] = {{"expr"}, {"mapping"}};
constexpr Signature kSubsSig{"subs", nullptr, SigKind::Function, kSubsParams,
                             "Replace every key of `mapping` in `expr` by its value (Expr, number or integer "
                             "text), then decide the conditions that became constant (exactly between numbers; "
                             "between other constants by ball enclosures, and at equality by the zero test of "
                             "their difference; a condition neither settles stays)."};

PyRef subs(ModuleState& st, const BoundArgs<2>& a) {
  ExprObject& expr = expr_arg(st, a[0], "expr");
  PyObject* mapping = a[1];
  with_argument("mapping", [&] {
    if (!PyDict_Check(mapping)) throw_conversion_error(mapping, "PyDict");
  });
  PyObject* pool_object = pool_of(expr);
  // The items are taken once; a conversion that runs Python code (str())
  // and resizes the dict is refused rather than walked half-way.
  const Py_ssize_t size = PyDict_GET_SIZE(mapping);
  PyRef items = PyRef::checked(PyDict_Items(mapping));
  SubstitutionMap map;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    ExprId key = substitution_value(st, PyTuple_GET_ITEM(item, 0), pool_object, MappingSide::Key);
    ExprId value = substitution_value(st, PyTuple_GET_ITEM(item, 1), pool_object, MappingSide::Value);
    if (PyDict_GET_SIZE(mapping) != size) throw_runtime_error("dictionary changed size during iteration");
    map[key] = value;
  }
  ExprPool& pool = core_pool(pool_object);
  ExprId result = fold_constant_conditions(pool, substitute(pool, expr.value.id, map, &st.interrupt), &st.interrupt,
                                           decide_constant_relation);
  return make_expr(st, pool_object, result);
}

}  // namespace

void add_subs_function(ModuleBuilder& m) { m.add_function(function<kSubsSig, subs>()); }

}  // namespace quorvane::py
