// quorvane.DerivedResult and quorvane.Series.
#include "python/simplify/derived_result.hpp"

#include <new>

#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "core/render/derivation_text.hpp"
#include "core/render/display.hpp"

namespace quorvane::py {

struct StepView {
  std::string rule;
  std::string before;
  std::string after;
  std::vector<std::string> side_conditions;
};

struct DerivedTexts {
  std::optional<std::string> derivation;
  std::optional<std::vector<StepView>> steps;
};

namespace {

PyTypeObject* g_derived_type = nullptr;
PyTypeObject* g_series_type = nullptr;

DerivedResultObject* as_derived(PyObject* o) { return reinterpret_cast<DerivedResultObject*>(o); }

DerivedTexts& texts_of(DerivedResultObject* r) {
  if (r->texts == nullptr) r->texts = new DerivedTexts();
  return *r->texts;
}

const std::string& derivation_text(DerivedResultObject* r) {
  DerivedTexts& t = texts_of(r);
  if (!t.derivation) t.derivation = derivation_text(core_pool(r->pool), r->result->log);
  return *t.derivation;
}

// All step views together stay under the printers' cap.
const std::vector<StepView>& step_views(DerivedResultObject* r) {
  DerivedTexts& t = texts_of(r);
  if (t.steps) return *t.steps;
  const ExprPool& pool = core_pool(r->pool);
  std::vector<StepView> views;
  size_t total = 0;
  auto counted = [&](std::string s) {
    total += s.size();
    if (total > kMaxTextBytes) {
      throw LimitExceeded("derivation steps: text longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    return s;
  };
  for (const DerivationStep& s : r->result->log.steps()) {
    StepView v;
    v.rule = s.rule;
    v.before = counted(to_plain(pool, s.before, kMaxTextBytes - total));
    v.after = counted(to_plain(pool, s.after, kMaxTextBytes - total));
    for (const SideCondition& c : s.side_conditions) v.side_conditions.push_back(counted(side_condition_text(pool, c)));
    views.push_back(std::move(v));
  }
  t.steps = std::move(views);
  return *t.steps;
}

void derived_dealloc(PyObject* self) {
  DerivedResultObject* r = as_derived(self);
  delete r->texts;
  delete r->result;
  Py_XDECREF(r->pool);
  free_instance(self);
}

PyObject* derived_value(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    DerivedResultObject* r = as_derived(self);
    return make_expr(r->pool, r->result->value).release();
  });
}

PyObject* derived_derivation(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return py_str(derivation_text(as_derived(self))).release(); });
}

PyObject* derived_steps(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    const std::vector<StepView>& views = step_views(as_derived(self));
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(views.size())));
    for (size_t i = 0; i < views.size(); ++i) {
      const StepView& v = views[i];
      PyRef d = PyRef::checked(PyDict_New());
      PyRef conds = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(v.side_conditions.size())));
      for (size_t j = 0; j < v.side_conditions.size(); ++j) {
        PyList_SET_ITEM(conds.get(), static_cast<Py_ssize_t>(j), py_str(v.side_conditions[j]).release());
      }
      if (PyDict_SetItemString(d.get(), "rule", py_str(v.rule).get()) < 0 ||
          PyDict_SetItemString(d.get(), "before", py_str(v.before).get()) < 0 ||
          PyDict_SetItemString(d.get(), "after", py_str(v.after).get()) < 0 ||
          PyDict_SetItemString(d.get(), "side_conditions", conds.get()) < 0) {
        throw PythonErrorSet{};
      }
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), d.release());
    }
    return list.release();
  });
}

PyObject* derived_certificate(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    if (as_derived(self)->result->log.empty()) Py_RETURN_NONE;
    throw BuiltinError{PyExc_NotImplementedError,
                       "certificate: Lean 4 certificate export is not available in this build", PyRef()};
  });
}

PyObject* derived_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    DerivedResultObject* r = as_derived(self);
    return py_str("DerivedResult(value=" + to_plain(core_pool(r->pool), r->result->value) + ")").release();
  });
}

int derived_bool(PyObject* self) {
  return call_frame([&]() -> int {
    DerivedResultObject* r = as_derived(self);
    const ExprNode& n = core_pool(r->pool).node(r->result->value);
    switch (n.kind()) {
      case NodeKind::Integer: return n.as<IntegerNode>().value.is_zero() ? 0 : 1;
      case NodeKind::Rational: return n.as<RationalNode>().value.is_zero() ? 0 : 1;
      case NodeKind::Float: return n.as<FloatNode>().value.is_zero() ? 0 : 1;
      default: return 1;
    }
  });
}

PyObject* derived_richcompare(PyObject* self, PyObject* other, int op) {
  return call_frame([&]() -> PyObject* {
    if (op == Py_EQ) {
      DerivedResultObject* r = as_derived(self);
      bool equal = false;
      if (is_derived_result(other)) {
        equal = as_derived(other)->pool == r->pool && as_derived(other)->result->value == r->result->value;
      } else if (is_expr(other)) {
        equal = as_expr(other)->pool == r->pool && as_expr(other)->id == r->result->value;
      }
      return PyBool_FromLong(equal);
    }
    if (op == Py_NE) {
      int equal = PyObject_RichCompareBool(self, other, Py_EQ);
      if (equal < 0) throw PythonErrorSet{};
      return PyBool_FromLong(!equal);
    }
    Py_RETURN_NOTIMPLEMENTED;
  });
}

void series_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<SeriesObject*>(self)->pool);
  free_instance(self);
}

std::string series_text(PyObject* self) {
  auto* s = reinterpret_cast<SeriesObject*>(self);
  return to_plain(core_pool(s->pool), s->id);
}

PyObject* series_str(PyObject* self) {
  return call_frame([&]() -> PyObject* { return py_str(series_text(self)).release(); });
}

PyObject* series_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* { return py_str("Series(" + series_text(self) + ")").release(); });
}

PyObject* series_expr(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* {
    auto* s = reinterpret_cast<SeriesObject*>(self);
    return make_expr(s->pool, s->id).release();
  });
}

}  // namespace

PyTypeObject* derived_result_type() {
  if (g_derived_type != nullptr) return g_derived_type;
  static PyGetSetDef getset[] = {
      {"value", derived_value, nullptr, nullptr, nullptr},
      {"derivation", derived_derivation, nullptr, nullptr, nullptr},
      {"steps", derived_steps, nullptr, nullptr, nullptr},
      {"certificate", derived_certificate, nullptr,
       "Lean 4 proof certificate (``.lean`` source), when the derivation log is certifiable.",
       nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(derived_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(derived_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(derived_richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
      {Py_nb_bool, reinterpret_cast<void*>(derived_bool)},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.DerivedResult", sizeof(DerivedResultObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"DerivedResult", nullptr, nullptr, &type_spec};
  return class_type(cls, g_derived_type);
}

PyTypeObject* series_type() {
  if (g_series_type != nullptr) return g_series_type;
  static PyGetSetDef getset[] = {
      {"expr", series_expr, nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(series_dealloc)},
      {Py_tp_str, reinterpret_cast<void*>(series_str)},
      {Py_tp_repr, reinterpret_cast<void*>(series_repr)},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.Series", sizeof(SeriesObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"Series", nullptr, nullptr, &type_spec};
  return class_type(cls, g_series_type);
}

PyRef make_derived_result(PyObject* pool_object, DerivedResult result) {
  auto owned = std::make_unique<DerivedResult>(std::move(result));
  auto* obj = alloc_instance<DerivedResultObject>(derived_result_type());
  Py_INCREF(pool_object);
  obj->pool = pool_object;
  obj->result = owned.release();
  obj->texts = nullptr;
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

PyRef make_series(PyObject* pool_object, ExprId id) {
  auto* obj = alloc_instance<SeriesObject>(series_type());
  Py_INCREF(pool_object);
  obj->pool = pool_object;
  obj->id = id;
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

}  // namespace quorvane::py
