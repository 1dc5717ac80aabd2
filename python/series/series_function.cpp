// quorvane.series: the truncated expansion of expr in powers of (var − point)
// below the exclusive order, as a Series; the expression's pool serves the
// call, and var and point must belong to it (PoolError otherwise).
#include "core/series/series.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/series/registration.hpp"
#include "python/simplify/derived_result.hpp"

namespace quorvane::py {

namespace {

constexpr Param kSeriesParams[] = {{"expr"}, {"var"}, {"point"}, {"order"}};
constexpr Signature kSeriesSig{
    "series", nullptr, SigKind::Function, kSeriesParams,
    "Truncated series of expr in powers of (var - point) below the exclusive order: the nonzero terms and a "
    "BigO remainder of that order, as a Series. A pole gives negative powers; SeriesError when the point has no "
    "Laurent expansion or order is 0.", CallCost::Long};

// An order below 0 stays the interpreter's OverflowError, as for every
// unsigned parameter, but carries the code and remediation of order 0's
// SeriesError: the cause is the same.
uint32_t order_arg(PyObject* value) {
  const BigInt order = bigint_arg(value, "order");
  if (order.sign() >= 0) return u32_arg(value, "order");
  const char* code = "E-SERIES-002";
  const char* remediation = "pass order >= 1 (exclusive truncation degree in x)";
  const std::string message =
      "series order must be >= 1, got " + order.to_string() + "\nRemediation: " + remediation;
  PyRef error = PyRef::steal(PyObject_CallFunction(PyExc_OverflowError, "s", message.c_str()));
  if (!error) throw PythonErrorSet{};
  PyRef code_text = PyRef::steal(PyUnicode_FromString(code));
  PyRef remediation_text = PyRef::steal(PyUnicode_FromString(remediation));
  if (!code_text || !remediation_text || PyObject_SetAttrString(error.get(), "code", code_text.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "remediation", remediation_text.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "span", Py_None) < 0) {
    throw PythonErrorSet{};
  }
  PyErr_SetObject(PyExc_OverflowError, error.get());
  throw PythonErrorSet{};
}

PyRef py_series(ModuleState& st, const BoundArgs<4>& a) {
  ExprObject& e = expr_arg(st, a[0], "expr");
  const ExprId var = expr_arg_in(st, a[1], "var", pool_of(e));
  const ExprId point = expr_arg_in(st, a[2], "point", pool_of(e));
  const uint32_t order = order_arg(a[3]);
  const ExprId s = series_expand(core_pool_of(e), e.value.id, var, point, order, &st.interrupt);
  return make_series(st, pool_of(e), s);
}

}  // namespace

void add_series_function(ModuleBuilder& m) { m.add_function(function<kSeriesSig, py_series>()); }

}  // namespace quorvane::py
