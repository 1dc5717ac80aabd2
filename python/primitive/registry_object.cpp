/*
 * Exposes the table of primitives and their capability flags to Python as the PrimitiveRegistry
 * class. A registry starts out as the built-in default set, whether made by the constructor or by
 * default_registry, and the methods here only read it. Single lookups go by name, while the two
 * reports start from the same sorted entry list, one giving dicts and the other Markdown text.
 * Flags become dict entries in one shared helper, so a lookup and a report row use the same keys.
 */
#include "python/primitive/registry_object.hpp"

#include <string>
#include <vector>

#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

namespace {

using RegistryObject = PyPrimitiveRegistry::Object;

// Dict keys of the capability bits, in bit order.
constexpr const char* kKeys[7] = {"simplify",     "diff_forward", "diff_reverse", "numeric_f64",
                                  "numeric_ball", "lower_llvm",   "lean_theorem"};

// The type is a parameter because the two callers differ: the constructor passes the type it was
// invoked on, the static method the registered class from the module state. Each call builds its
// own default registry, so objects do not share one.
PyRef new_registry(PyTypeObject* type) {
  return PyPrimitiveRegistry::emplace_in(type, PrimitiveRegistry::default_registry());
}

// Key i stands for bit 1 << i: i = 3 tests the value 8 and sets "numeric_f64". The order of kKeys
// must therefore match the bit values of the capabilities, and a new flag needs both a key and a
// larger loop bound. All seven keys are written, so a missing capability shows as False, not as an
// absent key.
void fill_capabilities(PyObject* dict, PrimitiveCapabilities caps) {
  for (int i = 0; i < 7; ++i) {
    if (PyDict_SetItemString(dict, kKeys[i], caps.contains(1u << i) ? Py_True : Py_False) < 0) {
      throw PythonErrorSet{};
    }
  }
}

constexpr Signature kNewSig{"PrimitiveRegistry", "PrimitiveRegistry", SigKind::Constructor, kNone};
PyRef registry_new(ModuleState&, PyTypeObject* type, const BoundArgs<0>&) { return new_registry(type); }

PyRef registry_repr(ModuleState&, RegistryObject& self) {
  return py_str("PrimitiveRegistry(" + std::to_string(self.value.size()) + " primitives)");
}

constexpr Signature kDefaultSig{"default_registry", "PrimitiveRegistry", SigKind::StaticMethod, kNone,
                                "A new registry holding the 27 built-in primitives."};
PyRef registry_default(ModuleState& st, const BoundArgs<0>&) {
  return new_registry(PyPrimitiveRegistry::type(st));
}

constexpr Param kNameParam[] = {{"name"}};
constexpr Signature kCapabilitiesSig{"capabilities", "PrimitiveRegistry", SigKind::Method, kNameParam,
                                     "The capability flags of a function name as a dict of bools; all False for "
                                     "an unregistered name."};
// A name without flags and an unknown name give the same dict; is_registered tells them apart.
PyRef registry_capabilities(ModuleState&, RegistryObject& self, const BoundArgs<1>& a) {
  std::string name = str_arg(a[0], "name");
  PyRef dict = PyRef::checked(PyDict_New());
  fill_capabilities(dict.get(), self.value.capabilities(name));
  return dict;
}

constexpr Signature kIsRegisteredSig{"is_registered", "PrimitiveRegistry", SigKind::Method, kNameParam,
                                     "Whether a primitive is registered under the exact name."};
PyObject* registry_is_registered(ModuleState&, RegistryObject& self, const BoundArgs<1>& a) {
  return PyBool_FromLong(self.value.is_registered(str_arg(a[0], "name")));
}

constexpr Signature kReportSig{"coverage_report", "PrimitiveRegistry", SigKind::Method, kNone,
                               "One dict per primitive, sorted by name: its name and its capability flags."};
// Each row is a new dict, so a caller may change the result without touching the registry.
PyRef registry_report(ModuleState&, RegistryObject& self, const BoundArgs<0>&) {
  auto entries = self.value.entries_sorted();
  PyRef list = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    PyRef dict = PyRef::checked(PyDict_New());
    PyRef name = py_str(entries[i].first);
    // "name" goes in before the flags, so it comes first when the dict is iterated.
    // PyDict_SetItemString takes a reference of its own, so name keeps and later drops its
    // reference.
    if (PyDict_SetItemString(dict.get(), "name", name.get()) < 0) throw PythonErrorSet{};
    fill_capabilities(dict.get(), entries[i].second);
    // Unlike the dict call above, this one takes over the reference, hence release(). It runs once
    // the dict is complete; if filling throws, the dict and the partly filled list are freed by
    // their owners.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), dict.release());
  }
  return list;
}

constexpr Signature kMarkdownSig{"coverage_report_markdown", "PrimitiveRegistry", SigKind::Method, kNone,
                                 "The coverage report as a Markdown table."};
// The table is rendered from the same sorted entries as coverage_report, so both list the
// primitives from one source.
PyRef registry_markdown(ModuleState&, RegistryObject& self, const BoundArgs<0>&) {
  auto entries = self.value.entries_sorted();
  return py_str(PrimitiveRegistry::coverage_report_markdown(entries));
}

}  // namespace

ClassDef PrimitiveRegistryClass::definition() {
  using C = PyPrimitiveRegistry;
  return {
      .constructor = C::constructor<kNewSig, registry_new>(),
      .doc = "Python-visible wrapper around [`PrimitiveRegistry`].",
      .methods =
          {
              static_method<kDefaultSig, registry_default>(),
              C::method<kCapabilitiesSig, registry_capabilities>(),
              C::method<kIsRegisteredSig, registry_is_registered>(),
              C::method<kReportSig, registry_report>(),
              C::method<kMarkdownSig, registry_markdown>(),
          },
      .slots = {C::unary<Py_tp_repr, registry_repr>()},
  };
}

}  // namespace quorvane::py
