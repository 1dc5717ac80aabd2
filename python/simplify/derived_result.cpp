// quorvane.DerivedResult and quorvane.Series.
#include "python/simplify/derived_result.hpp"

#include "core/render/derivation_text.hpp"
#include "core/render/display.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"
#include "core/lean/certificate.hpp"

namespace quorvane::py {

namespace {

using DerivedObject = PyDerivedResult::Object;

// Implements two result objects that hold a pool reference and ids, and turn them into expressions
// or text on request. The derivation text and step views of a DerivedResult are rendered once and
// kept in its DerivedTexts, which this function creates on first need; value, certificate and repr
// are computed anew on each access. Other code builds the objects through make_derived_result and
// make_series, and reads an Expr or a DerivedResult alike through expr_or_result.
DerivedTexts& texts_of(DerivedValue& r) {
  if (r.texts == nullptr) r.texts = std::make_unique<DerivedTexts>();
  return *r.texts;
}

// The inner two-argument call is the core renderer, chosen by overload, not a recursion. If it
// throws, the cache stays empty and the next access renders again.
const std::string& derivation_text(DerivedValue& r) {
  DerivedTexts& t = texts_of(r);
  if (!t.derivation) t.derivation = derivation_text(core_pool(r.pool.get()), r.result.log);
  return *t.derivation;
}

// All step views together stay under the printers' cap.
const std::vector<StepView>& step_views(DerivedValue& r) {
  DerivedTexts& t = texts_of(r);
  if (t.steps) return *t.steps;
  const ExprPool& pool = core_pool(r.pool.get());
  std::vector<StepView> views;
  // Bytes used so far by all steps. `counted` throws once the sum passes the cap, so afterwards
  // total <= kMaxTextBytes holds and the unsigned subtraction `kMaxTextBytes - total` below cannot
  // wrap.
  size_t total = 0;
  auto counted = [&](std::string s) {
    total += s.size();
    if (total > kMaxTextBytes) {
      throw LimitExceeded("derivation steps: text longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    return s;
  };
  for (const DerivationStep& s : r.result.log.steps()) {
    StepView v;
    v.rule = s.rule;
    // Each expression gets only the budget left over. With a cap of 100 bytes, a `before` of 60
    // would leave 40 for `after`. This keeps a large shared DAG from being expanded in full just
    // to be rejected.
    v.before = counted(to_plain(pool, s.before, kMaxTextBytes - total));
    v.after = counted(to_plain(pool, s.after, kMaxTextBytes - total));
    for (const SideCondition& c : s.side_conditions) v.side_conditions.push_back(counted(side_condition_text(pool, c)));
    views.push_back(std::move(v));
  }
  // Stored only when every step has been rendered, so a failure part way never leaves a shortened
  // list in the cache.
  t.steps = std::move(views);
  return *t.steps;
}

PyRef derived_value(ModuleState& st, DerivedObject& r) {
  return make_expr(st, r.value.pool.get(), r.value.result.value);
}

PyRef derived_derivation(ModuleState&, DerivedObject& r) { return py_str(derivation_text(r.value)); }

// Builds a new list with new dicts on each access, so a caller may change them without touching
// the cached views.
PyRef derived_steps(ModuleState&, DerivedObject& r) {
  const std::vector<StepView>& views = step_views(r.value);
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(views.size())));
  for (size_t i = 0; i < views.size(); ++i) {
    const StepView& v = views[i];
    PyRef d = PyRef::checked(PyDict_New());
    PyRef conds = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(v.side_conditions.size())));
    for (size_t j = 0; j < v.side_conditions.size(); ++j) {
      PyList_SET_ITEM(conds.get(), static_cast<Py_ssize_t>(j), py_str(v.side_conditions[j]).release());
    }
    // PyDict_SetItemString adds its own references, so the temporaries and `conds` are released
    // normally, while PyList_SET_ITEM steals and needs release(). The first failing call stops the
    // chain with its Python error set.
    if (PyDict_SetItemString(d.get(), "rule", py_str(v.rule).get()) < 0 ||
        PyDict_SetItemString(d.get(), "before", py_str(v.before).get()) < 0 ||
        PyDict_SetItemString(d.get(), "after", py_str(v.after).get()) < 0 ||
        PyDict_SetItemString(d.get(), "side_conditions", conds.get()) < 0) {
      throw PythonErrorSet{};
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  return list;
}

PyObject* derived_certificate(ModuleState& st, DerivedObject& r) {
  // A result without steps has nothing to certify and gives None. Otherwise the certificate is
  // generated again on every access, as it is not part of DerivedTexts.
  if (r.value.result.log.empty()) Py_RETURN_NONE;
  return py_str(to_lean(r.value.result, core_pool(r.value.pool.get()), &st.interrupt)).release();
}

PyRef derived_repr(ModuleState&, DerivedObject& r) {
  return py_str("DerivedResult(value=" + to_plain(core_pool(r.value.pool.get()), r.value.result.value) + ")");
}

// Only the top node of the value is inspected. A literal zero of any of the three number kinds is
// false; everything else is true, including a symbol or a sum that would simplify to zero.
int derived_bool(ModuleState&, DerivedObject& r) {
  const ExprNode& n = core_pool(r.value.pool.get()).node(r.value.result.value);
  switch (n.kind()) {
    case NodeKind::Integer: return n.as<IntegerNode>().value.is_zero() ? 0 : 1;
    case NodeKind::Rational: return n.as<RationalNode>().value.is_zero() ? 0 : 1;
    case NodeKind::Float: return n.as<FloatNode>().value.is_zero() ? 0 : 1;
    default: return 1;
  }
}

PyObject* derived_richcompare(ModuleState& st, PyObject* self, PyObject* other, int op) {
  if (op == Py_EQ) {
    if (!PyDerivedResult::check(st, self)) Py_RETURN_NOTIMPLEMENTED;
    const DerivedValue& r = PyDerivedResult::value(self);
    // Equality means same pool object and same id; the derivation logs are ignored. Two results
    // with value id 7 in one pool are equal however they were derived, and so is a plain Expr with
    // that id. Any other object compares as False, not as an error.
    std::optional<PoolId> e = expr_or_result(st, other);
    return PyBool_FromLong(e && e->pool == r.pool.get() && e->id == r.result.value);
  }
  if (op == Py_NE) {
    // Negates the == result so that the two operators cannot disagree. PyObject_RichCompareBool
    // also answers 1 at once when both sides are the same object.
    int equal = PyObject_RichCompareBool(self, other, Py_EQ);
    if (equal < 0) throw PythonErrorSet{};
    return PyBool_FromLong(!equal);
  }
  // Ordering operators are declined, so Python raises TypeError unless the other operand handles
  // them.
  Py_RETURN_NOTIMPLEMENTED;
}

using SeriesObject = PySeries::Object;

std::string series_text(SeriesObject& s) { return to_plain(core_pool(s.value.pool.get()), s.value.id); }
PyRef series_str(ModuleState&, SeriesObject& s) { return py_str(series_text(s)); }
PyRef series_repr(ModuleState&, SeriesObject& s) { return py_str("Series(" + series_text(s) + ")"); }
PyRef series_expr(ModuleState& st, SeriesObject& s) { return make_expr(st, s.value.pool.get(), s.value.id); }

}  // namespace

// Results are unhashable: they compare equal to an Expr, and equal objects would need equal
// hashes. No str slot is given here, so str() falls back to the repr.
ClassDef DerivedResultClass::definition() {
  using C = PyDerivedResult;
  return {
      .methods = {C::copy_method(), C::deepcopy_method()},
      .properties =
          {
              C::property<derived_value>("value", "The result expression."),
              C::property<derived_derivation>("derivation", "The derivation log as text, one step a line."),
              C::property<derived_steps>(
                  "steps", "The derivation log as a list of dicts: rule, before, after, side_conditions."),
              C::property<derived_certificate>("certificate",
                                               "Lean 4 proof certificate (``.lean`` source), when the derivation "
                                               "log is certifiable."),
          },
      .slots =
          {
              C::unary<Py_tp_repr, derived_repr>(),
              C::compare<derived_richcompare>(),
              slot(Py_tp_hash, PyObject_HashNotImplemented),
              C::unary<Py_nb_bool, derived_bool>(),
          },
  };
}

ClassDef SeriesClass::definition() {
  using C = PySeries;
  return {
      .properties = {C::property<series_expr>("expr", "The truncated series as an Expr.")},
      .slots = {C::unary<Py_tp_str, series_str>(), C::unary<Py_tp_repr, series_repr>()},
  };
}

// The ids in `result` must belong to `pool_object`; this is not checked here. The arguments follow
// the field order of DerivedValue, and the nullptr is `texts`, meaning nothing is rendered yet.
PyRef make_derived_result(ModuleState& st, PyObject* pool_object, DerivedResult result) {
  return PyDerivedResult::emplace_in(PyDerivedResult::type(st), PyRef::borrow(pool_object), std::move(result),
                                     nullptr);
}

PyRef make_series(ModuleState& st, PyObject* pool_object, ExprId id) {
  return PySeries::emplace_in(PySeries::type(st), PyRef::borrow(pool_object), id);
}

// The returned pool pointer is borrowed from `value`, so it may be used only while that object is
// alive.
std::optional<PoolId> expr_or_result(ModuleState& st, PyObject* value) {
  if (is_expr(st, value)) return PoolId{pool_of(PyExpr::object(value)), PyExpr::value(value).id};
  if (PyDerivedResult::check(st, value)) {
    const DerivedValue& r = PyDerivedResult::value(value);
    return PoolId{r.pool.get(), r.result.value};
  }
  return std::nullopt;
}

}  // namespace quorvane::py
