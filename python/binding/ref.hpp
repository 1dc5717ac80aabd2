// Owned references to Python objects.
//
// PyRef owns one strong reference and releases it on scope exit; bindings never
// call Py_DECREF by hand. steal() adopts a new reference (a null one means the
// API call failed: check with ok() or use checked()), borrow() takes a new
// reference to a borrowed object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace quorvane::py {

// Thrown when a Python API call failed and left an exception set; the call
// frame lets it propagate unchanged.
struct PythonErrorSet {};

class PyRef {
 public:
  PyRef() noexcept = default;
  static PyRef steal(PyObject* p) noexcept { return PyRef(p); }
  static PyRef borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return PyRef(p);
  }
  // Adopts a new reference, throwing PythonErrorSet when it is null.
  static PyRef checked(PyObject* p) {
    if (p == nullptr) throw PythonErrorSet{};
    return PyRef(p);
  }

  PyRef(const PyRef& other) noexcept : p_(other.p_) { Py_XINCREF(p_); }
  PyRef(PyRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  PyRef& operator=(PyRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~PyRef() { Py_XDECREF(p_); }

  PyObject* get() const noexcept { return p_; }
  bool ok() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Hands the reference to the caller (a return value of a C API slot).
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }

 private:
  explicit PyRef(PyObject* p) noexcept : p_(p) {}
  PyObject* p_ = nullptr;
};

}  // namespace quorvane::py
