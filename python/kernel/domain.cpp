// quorvane.Domain: the six symbol domains as shared class attributes.
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

PyTypeObject* g_domain_type = nullptr;
PyObject* g_domains[kDomainCount] = {};

const char* const kShortNames[kDomainCount] = {"real", "complex", "integer", "positive", "nonneg", "nonzero"};

Domain value_of(PyObject* self) { return reinterpret_cast<DomainObject*>(self)->value; }

PyObject* domain_str(PyObject* self) { return PyUnicode_FromString(kShortNames[static_cast<int>(value_of(self))]); }

PyObject* domain_repr(PyObject* self) {
  return PyUnicode_FromFormat("Domain.%s", domain_name(value_of(self)));
}

PyObject* domain_int(PyObject* self) { return PyLong_FromLong(static_cast<long>(value_of(self))); }

PyObject* domain_richcompare(PyObject* a, PyObject* b, int op) {
  return call_frame([&]() -> PyObject* {
    if (op == Py_NE) {
      int equal = PyObject_RichCompareBool(a, b, Py_EQ);
      if (equal < 0) throw PythonErrorSet{};
      return PyBool_FromLong(!equal);
    }
    if (op != Py_EQ || !PyObject_TypeCheck(a, domain_type())) Py_RETURN_NOTIMPLEMENTED;
    long long other = PyLong_AsLongLong(b);
    if (!(other == -1 && PyErr_Occurred())) {
      return PyBool_FromLong(static_cast<long long>(value_of(a)) == other);
    }
    PyErr_Clear();
    if (PyObject_TypeCheck(b, domain_type())) return PyBool_FromLong(value_of(a) == value_of(b));
    Py_RETURN_NOTIMPLEMENTED;
  });
}

void domain_dealloc(PyObject* self) { free_instance(self); }

}  // namespace

PyTypeObject* domain_type() {
  if (g_domain_type != nullptr) return g_domain_type;
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
      {Py_tp_dealloc, reinterpret_cast<void*>(domain_dealloc)},
      {Py_tp_str, reinterpret_cast<void*>(domain_str)},
      {Py_tp_repr, reinterpret_cast<void*>(domain_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(domain_richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
      {Py_nb_int, reinterpret_cast<void*>(domain_int)},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.Domain", sizeof(DomainObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"Domain", nullptr,
                             "Python-visible symbol domain (the kernel's `quorvane::Domain`, core/kernel/node.hpp).",
                             &type_spec};
  PyTypeObject* type = class_type(cls, g_domain_type);
  // The six instances are made once with the class and kept in it.
  for (int i = 0; i < kDomainCount; ++i) {
    if (g_domains[i] != nullptr) continue;
    auto* obj = alloc_instance<DomainObject>(type);
    obj->value = static_cast<Domain>(i);
    g_domains[i] = reinterpret_cast<PyObject*>(obj);
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), domain_name(obj->value), g_domains[i]) < 0) {
      throw PythonErrorSet{};
    }
  }
  return type;
}

PyRef domain_object(Domain d) {
  domain_type();
  return PyRef::borrow(g_domains[static_cast<int>(d)]);
}

Domain parse_domain_arg(PyObject* value) {
  if (PyObject_TypeCheck(value, domain_type())) return value_of(value);
  if (!PyUnicode_Check(value)) throw_type_error("domain must be a str (e.g. 'real') or quorvane.Domain");
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value, &len);
  if (text == nullptr) throw PythonErrorSet{};
  std::string_view s(text, static_cast<size_t>(len));
  if (s == "complex") return Domain::Complex;
  if (s == "integer") return Domain::Integer;
  if (s == "positive") return Domain::Positive;
  if (s == "nonneg" || s == "nonnegative") return Domain::NonNegative;
  if (s == "nonzero") return Domain::NonZero;
  return Domain::Real;
}

}  // namespace quorvane::py
