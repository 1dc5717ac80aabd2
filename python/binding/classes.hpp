// Class creation for the module's heap types.
//
// A class is created on first request from its ClassSpec and kept for the life
// of the process. Its docstring carries the constructor signature as
// "Name(sig)\n--\n\n" followed by the doc text, so the interpreter reports the
// signature separately.
#pragma once

#include "python/binding/ref.hpp"

namespace quorvane::py {

struct ClassSpec {
  const char* name;       // bare class name, "ExprPool"
  const char* signature;  // "()" or nullptr when the class has no constructor
  const char* doc;        // doc text or nullptr
  PyType_Spec* type_spec;  // type_spec->name is "quorvane.<name>"
};

// Creates the type (first call) or returns the cached one. Failures raise
// RuntimeError "An error occurred while initializing class <name>" with the
// underlying error as cause.
PyTypeObject* class_type(const ClassSpec& cls, PyTypeObject*& cell);

// tp_new of classes without a Python constructor.
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*);

// Allocates a bare instance of a heap type (no GC, no constructor run).
template <class T>
T* alloc_instance(PyTypeObject* type) {
  PyObject* obj = type->tp_alloc(type, 0);
  if (obj == nullptr) throw PythonErrorSet{};
  return reinterpret_cast<T*>(obj);
}

// As alloc_instance for a type without Py_TPFLAGS_HAVE_GC whose tp_free is
// the default: the memory is taken straight from the object allocator and
// only the header is initialised (T's fields are the caller's to set).
template <class T>
T* alloc_plain_instance(PyTypeObject* type) {
  void* memory = PyObject_Malloc(static_cast<size_t>(type->tp_basicsize));
  if (memory == nullptr) {
    PyErr_NoMemory();
    throw PythonErrorSet{};
  }
  return reinterpret_cast<T*>(PyObject_Init(static_cast<PyObject*>(memory), type));
}

// Releases an instance of a heap type created by alloc_instance.
void free_instance(PyObject* self);

}  // namespace quorvane::py
