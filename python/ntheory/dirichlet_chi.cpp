// quorvane.DirichletChi: the quadratic character n -> (n | N) of an odd,
// square-free conductor N >= 3.
#include <new>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/constructor_args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/ntheory/decimal_text.hpp"
#include "python/ntheory/registration.hpp"
#include "core/ntheory/dirichlet_chi.hpp"

namespace quorvane::py {

namespace {

struct ChiObject {
  PyObject_HEAD
  DirichletChi value;
};

PyTypeObject* g_chi_type = nullptr;

const DirichletChi& chi_self(PyObject* self) {
  if (self == nullptr || !PyObject_TypeCheck(self, dirichlet_chi_type())) {
    throw_conversion_error(self != nullptr ? self : Py_None, "DirichletChi");
  }
  return reinterpret_cast<ChiObject*>(self)->value;
}

const Param kNewParams[] = {{"conductor"}};
const Signature kNewSig{"DirichletChi", "DirichletChi", SigKind::Constructor, kNewParams};

PyObject* chi_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    ConstructorArgs call(args, kwargs);
    BoundArgs<1> a(kNewSig, call.data(), call.nargs(), call.kwnames());
    DirichletChi chi = DirichletChi::make(decimal_text(a[0]));
    auto* obj = alloc_instance<ChiObject>(type);
    new (&obj->value) DirichletChi(std::move(chi));
    return reinterpret_cast<PyObject*>(obj);
  });
}

void chi_dealloc(PyObject* self) {
  reinterpret_cast<ChiObject*>(self)->value.~DirichletChi();
  free_instance(self);
}

PyObject* chi_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    return py_str("DirichletChi(" + chi_self(self).conductor_string() + ")").release();
  });
}

PyObject* chi_conductor(PyObject* self, void*) {
  return call_frame([&]() -> PyObject* { return py_str(chi_self(self).conductor_string()).release(); });
}

const Param kEvalParams[] = {{"n"}};
const Signature kEvalSig{"eval", "DirichletChi", SigKind::Method, kEvalParams,
                         "The value (n | N): -1, 0 or 1; n an int or its decimal text."};
PyObject* chi_eval(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kEvalSig, args, nargs, kwnames);
    const DirichletChi& chi = chi_self(self);
    return PyLong_FromLong(chi.eval(decimal_text(a[0])));
  });
}

}  // namespace

PyTypeObject* dirichlet_chi_type() {
  if (g_chi_type != nullptr) return g_chi_type;
  static PyMethodDef* methods = make_method_table({{&kEvalSig, chi_eval}});
  static PyGetSetDef getset[] = {
      {"conductor", chi_conductor, nullptr, "The conductor N as decimal text.", nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(chi_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(chi_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(chi_repr)},
      {Py_tp_str, reinterpret_cast<void*>(chi_repr)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.DirichletChi", sizeof(ChiObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"DirichletChi", "(conductor)",
                             "A quadratic Dirichlet character: n -> (n | N) for an odd, square-free conductor "
                             "N >= 3.",
                             &type_spec};
  return class_type(cls, g_chi_type);
}

}  // namespace quorvane::py
