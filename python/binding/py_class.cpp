#include "python/binding/py_class.hpp"

#include <string>

namespace quorvane::py {

namespace {

// Replaces the pending error by RuntimeError "An error occurred while
// initializing class <name>", keeping the pending one as its cause.
[[noreturn]] void initialisation_failed(const char* name) {
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  PyErr_NormalizeException(&t, &v, &tb);
  PyRef cause = PyRef::steal(v);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  throw BuiltinError{PyExc_RuntimeError, std::string("An error occurred while initializing class ") + name, cause};
}

// The tables a type keeps pointers into live as long as the process, like the
// type (the module, and so its state, is never released once imported).
bool is_static(const MethodEntry& e) noexcept { return (e.flags & METH_STATIC) != 0; }

PyMethodDef method_def(const MethodEntry& e) {
  return PyMethodDef{e.sig->name, e.fn, e.flags, keep_text(e.sig->docstring())};
}

// The methods other than static ones, which the type's own table cannot hold
// (a static method made there receives no self, so no way to its state).
PyMethodDef* method_table(const std::vector<MethodEntry>& entries) {
  auto* table = new PyMethodDef[entries.size() + 1];
  size_t i = 0;
  for (const MethodEntry& e : entries) {
    if (!is_static(e)) table[i++] = method_def(e);
  }
  table[i] = PyMethodDef{nullptr, nullptr, 0, nullptr};
  return table;
}

// A static method made as a function bound to the type, so that its body
// receives the type (and through it the module state) as self; its qualified
// name, text signature and doc are those the type's own table would give.
// (A METH_METHOD function would receive its class too, but before 3.12 the
// interpreter hides the doc of such a function object.)
void add_static_method(PyTypeObject* type, const MethodEntry& e) {
  auto* def = new PyMethodDef(method_def(e));
  def->ml_flags &= ~METH_STATIC;
  auto* self = reinterpret_cast<PyObject*>(type);
  PyRef function = PyRef::steal(PyCFunction_NewEx(def, self, nullptr));
  PyRef method = function ? PyRef::steal(PyStaticMethod_New(function.get())) : PyRef();
  if (!method || PyObject_SetAttrString(self, e.sig->name, method.get()) < 0) throw PythonErrorSet{};
}

PyGetSetDef* property_table(const std::vector<PropertyEntry>& entries) {
  auto* table = new PyGetSetDef[entries.size() + 1];
  size_t i = 0;
  for (const PropertyEntry& e : entries) table[i++] = PyGetSetDef{e.name, e.fn, nullptr, e.doc, nullptr};
  table[i] = PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr};
  return table;
}

}  // namespace

void report_dropped_on_other_thread(const char* unsendable) noexcept {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  const std::string message = std::string(unsendable) + " is unsendable, but is being dropped on another thread";
  PyErr_SetString(PyExc_RuntimeError, message.c_str());
  PyErr_WriteUnraisable(nullptr);
  PyErr_Restore(type, value, traceback);
}

PyTypeObject* create_class_type(ModuleState& st, const char* name, Py_ssize_t basicsize, destructor dealloc,
                                const ClassDef& definition) {
  std::string doc;
  if (definition.constructor.sig != nullptr) {
    doc = std::string(name) + definition.constructor.sig->text_signature() + "\n--\n\n";
    if (definition.doc != nullptr) doc += definition.doc;
  } else if (definition.doc != nullptr) {
    doc = definition.doc;
  }
  if (doc.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "class doc cannot contain nul bytes");
    initialisation_failed(name);
  }
  std::vector<PyType_Slot> slots = definition.slots;
  slots.push_back(slot(Py_tp_dealloc, dealloc));
  slots.push_back(slot(Py_tp_free, instance_free));
  slots.push_back(definition.constructor.fn != nullptr ? slot(Py_tp_new, definition.constructor.fn)
                                                 : slot(Py_tp_new, no_constructor));
  if (!definition.methods.empty()) slots.push_back(PyType_Slot{Py_tp_methods, method_table(definition.methods)});
  if (!definition.properties.empty()) slots.push_back(PyType_Slot{Py_tp_getset, property_table(definition.properties)});
  if (!doc.empty()) slots.push_back(PyType_Slot{Py_tp_doc, const_cast<char*>(keep_text(doc))});
  slots.push_back(PyType_Slot{0, nullptr});
  // Older interpreters keep pointing at the description's name: it must stay.
  const char* qualified = keep_text(std::string("quorvane.") + name);
  const unsigned flags = Py_TPFLAGS_DEFAULT | (definition.subclassable ? Py_TPFLAGS_BASETYPE : 0u);
  PyType_Spec type_description = {qualified, static_cast<int>(basicsize), 0, flags, slots.data()};
  PyRef type = PyRef::steal(PyType_FromModuleAndSpec(st.module, &type_description, nullptr));
  if (!type) initialisation_failed(name);
  auto* made = reinterpret_cast<PyTypeObject*>(type.get());
  try {
    for (const MethodEntry& e : definition.methods) {
      if (is_static(e)) add_static_method(made, e);
    }
  } catch (const PythonErrorSet&) {
    initialisation_failed(name);
  }
  return reinterpret_cast<PyTypeObject*>(type.release());
}

void initialise_class_step(const char* name, void (*step)(ModuleState&, PyTypeObject*), ModuleState& st,
                           PyTypeObject* type) {
  try {
    step(st, type);
  } catch (const PythonErrorSet&) {
    initialisation_failed(name);
  }
}

PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "No constructor defined");
  return nullptr;
}

}  // namespace quorvane::py
