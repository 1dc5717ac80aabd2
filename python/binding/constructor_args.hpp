// Constructors (tp_new) receive a tuple and a dict; the shared binder wants a
// fast-call vector. ConstructorArgs lays the one out as the other.
#pragma once

#include <vector>

#include "python/binding/ref.hpp"

namespace quorvane::py {

class ConstructorArgs {
 public:
  ConstructorArgs(PyObject* args, PyObject* kwargs) : nargs_(PyTuple_GET_SIZE(args)) {
    for (Py_ssize_t i = 0; i < nargs_; ++i) values_.push_back(PyTuple_GET_ITEM(args, i));
    if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) return;
    kwnames_ = PyRef::checked(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0, i = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      PyTuple_SET_ITEM(kwnames_.get(), i++, PyRef::borrow(key).release());
      values_.push_back(value);
    }
  }

  PyObject* const* data() const noexcept { return values_.data(); }
  Py_ssize_t nargs() const noexcept { return nargs_; }
  PyObject* kwnames() const noexcept { return kwnames_.get(); }

 private:
  Py_ssize_t nargs_;
  std::vector<PyObject*> values_;  // borrowed: the tuple and dict hold them
  PyRef kwnames_;
};

}  // namespace quorvane::py
