#include "python/primitive/registry_object.hpp"

#include <new>
#include <string>
#include <vector>

#include "python/binding/args.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/constructor_args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "core/primitive/registry.hpp"

namespace quorvane::py {

namespace {

struct RegistryObject {
  PyObject_HEAD
  PrimitiveRegistry registry;
};

PyTypeObject* g_registry_type = nullptr;
constexpr std::span<const Param> kNone{};

#define QV_FAST(fn) PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// Dict keys of the capability bits, in bit order.
constexpr const char* kKeys[7] = {"simplify",     "diff_forward", "diff_reverse", "numeric_f64",
                                  "numeric_ball", "lower_llvm",   "lean_theorem"};

const PrimitiveRegistry& registry_self(PyObject* self) {
  if (self == nullptr || !PyObject_TypeCheck(self, primitive_registry_type())) {
    throw_conversion_error(self != nullptr ? self : Py_None, "PrimitiveRegistry");
  }
  return reinterpret_cast<RegistryObject*>(self)->registry;
}

PyRef new_registry(PyTypeObject* type) {
  auto* obj = alloc_instance<RegistryObject>(type);
  new (&obj->registry) PrimitiveRegistry(PrimitiveRegistry::default_registry());
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

void fill_capabilities(PyObject* dict, PrimitiveCapabilities caps) {
  for (int i = 0; i < 7; ++i) {
    if (PyDict_SetItemString(dict, kKeys[i], caps.contains(1u << i) ? Py_True : Py_False) < 0) {
      throw PythonErrorSet{};
    }
  }
}

const Signature kNewSig{"PrimitiveRegistry", "PrimitiveRegistry", SigKind::Constructor, kNone};

PyObject* registry_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    ConstructorArgs call(args, kwargs);
    BoundArgs<1> a(kNewSig, call.data(), call.nargs(), call.kwnames());
    return new_registry(type).release();
  });
}

void registry_dealloc(PyObject* self) {
  reinterpret_cast<RegistryObject*>(self)->registry.~PrimitiveRegistry();
  free_instance(self);
}

PyObject* registry_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    return py_str("PrimitiveRegistry(" + std::to_string(registry_self(self).size()) + " primitives)").release();
  });
}

const Signature kDefaultSig{"default_registry", "PrimitiveRegistry", SigKind::StaticMethod, kNone,
                            "A new registry holding the 27 built-in primitives."};
QV_FAST(registry_default) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kDefaultSig, args, nargs, kwnames);
    return new_registry(primitive_registry_type()).release();
  });
}

const Param kNameParam[] = {{"name"}};
const Signature kCapabilitiesSig{"capabilities", "PrimitiveRegistry", SigKind::Method, kNameParam,
                                 "The capability flags of a function name as a dict of bools; all False for an "
                                 "unregistered name."};
QV_FAST(registry_capabilities) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kCapabilitiesSig, args, nargs, kwnames);
    const PrimitiveRegistry& r = registry_self(self);
    std::string name = str_arg(a[0], "name");
    PyRef dict = PyRef::checked(PyDict_New());
    fill_capabilities(dict.get(), r.capabilities(name));
    return dict.release();
  });
}

const Signature kIsRegisteredSig{"is_registered", "PrimitiveRegistry", SigKind::Method, kNameParam,
                                 "Whether a primitive is registered under the exact name."};
QV_FAST(registry_is_registered) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kIsRegisteredSig, args, nargs, kwnames);
    const PrimitiveRegistry& r = registry_self(self);
    return PyBool_FromLong(r.is_registered(str_arg(a[0], "name")));
  });
}

const Signature kReportSig{"coverage_report", "PrimitiveRegistry", SigKind::Method, kNone,
                           "One dict per primitive, sorted by name: its name and its capability flags."};
QV_FAST(registry_report) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kReportSig, args, nargs, kwnames);
    auto entries = registry_self(self).entries_sorted();
    PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i) {
      PyRef dict = PyRef::checked(PyDict_New());
      PyRef name = py_str(entries[i].first);
      if (PyDict_SetItemString(dict.get(), "name", name.get()) < 0) throw PythonErrorSet{};
      fill_capabilities(dict.get(), entries[i].second);
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), dict.release());
    }
    return list.release();
  });
}

const Signature kMarkdownSig{"coverage_report_markdown", "PrimitiveRegistry", SigKind::Method, kNone,
                             "The coverage report as a Markdown table."};
QV_FAST(registry_markdown) {
  return call_frame([&]() -> PyObject* {
    BoundArgs<1> a(kMarkdownSig, args, nargs, kwnames);
    auto entries = registry_self(self).entries_sorted();
    return py_str(PrimitiveRegistry::coverage_report_markdown(entries)).release();
  });
}

}  // namespace

PyTypeObject* primitive_registry_type() {
  if (g_registry_type != nullptr) return g_registry_type;
  static PyMethodDef* methods = make_method_table({
      {&kDefaultSig, registry_default},
      {&kCapabilitiesSig, registry_capabilities},
      {&kIsRegisteredSig, registry_is_registered},
      {&kReportSig, registry_report},
      {&kMarkdownSig, registry_markdown},
  });
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(registry_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(registry_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(registry_repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"quorvane.PrimitiveRegistry", sizeof(RegistryObject), 0, Py_TPFLAGS_DEFAULT, slots};
  static const ClassSpec cls{"PrimitiveRegistry", "()",
                             "Python-visible wrapper around [`PrimitiveRegistry`].", &type_spec};
  return class_type(cls, g_registry_type);
}

}  // namespace quorvane::py
