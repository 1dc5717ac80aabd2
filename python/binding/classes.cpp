/*
 * Builds a heap type from its spec on first request and afterwards returns the one cached in the
 * cell the caller passes. An error from type creation is wrapped in a RuntimeError and leaves the
 * cell unset, so a later call tries again. Each instance holds a reference to its heap type, which
 * has to be given back when the instance is freed.
 */
#include "python/binding/classes.hpp"

#include <string>
#include <vector>

#include "python/binding/args.hpp"
#include "python/binding/errors.hpp"

namespace quorvane::py {

namespace {

// Replaces the pending error by RuntimeError "An error occurred while
// initializing class <name>", keeping the pending one as its cause.
[[noreturn]] void initialisation_failed(const char* name) {
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  // Normalising makes v an exception instance, which a cause has to be.
  PyErr_NormalizeException(&t, &v, &tb);
  PyRef cause = PyRef::steal(v);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  throw BuiltinError{PyExc_RuntimeError, std::string("An error occurred while initializing class ") + name, cause};
}

}  // namespace

PyTypeObject* class_type(const ClassSpec& cls, PyTypeObject*& cell) {
  if (cell != nullptr) return cell;
  std::string doc;
  if (cls.signature != nullptr) {
    doc = std::string(cls.name) + cls.signature + "\n--\n\n";
    if (cls.doc != nullptr) doc += cls.doc;
  } else if (cls.doc != nullptr) {
    doc = cls.doc;
  }
  if (doc.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "class doc cannot contain nul bytes");
    initialisation_failed(cls.name);
  }
  // The type's slot list is patched with the generated docstring.
  std::vector<PyType_Slot> slots;
  // Copied up to the zero terminator so that the caller's spec stays unchanged.
  for (PyType_Slot* s = cls.type_spec->slots; s->slot != 0; ++s) slots.push_back(*s);
  if (!doc.empty()) slots.push_back(PyType_Slot{Py_tp_doc, const_cast<char*>(keep_text(doc))});
  slots.push_back(PyType_Slot{0, nullptr});
  PyType_Spec patched = *cls.type_spec;
  patched.slots = slots.data();
  PyObject* type = PyType_FromSpec(&patched);
  if (type == nullptr) initialisation_failed(cls.name);
  // Type creation can run other Python code that fills the cell first; the type already stored
  // wins and this one is dropped.
  if (cell == nullptr) {
    cell = reinterpret_cast<PyTypeObject*>(type);
  } else {
    Py_DECREF(type);
  }
  return cell;
}

PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "No constructor defined");
  return nullptr;
}

void free_instance(PyObject* self) {
  // Read before tp_free, since self is gone afterwards.
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

}  // namespace quorvane::py
