// The Python object of a polynomial value that may name its variables
// through an ExprPool object: MultiPoly, MultiPolyFp and RationalFunction.
// One layout and one lifecycle serve the three classes.
#pragma once

#include <new>

#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"

namespace quorvane::py {

template <class T>
struct PooledValueObject {
  PyObject_HEAD
  T value;
  PyRef pool;  // the ExprPool object naming the variables, or null
};

// A new instance of `type` owning `value` and a reference to `pool` (may be null).
template <class T>
PyRef make_pooled_value(PyTypeObject* type, T value, PyObject* pool) {
  auto* obj = alloc_instance<PooledValueObject<T>>(type);
  new (&obj->value) T(std::move(value));
  new (&obj->pool) PyRef(PyRef::borrow(pool));
  return PyRef::steal(reinterpret_cast<PyObject*>(obj));
}

template <class T>
void pooled_value_dealloc(PyObject* self) {
  auto* obj = reinterpret_cast<PooledValueObject<T>*>(self);
  obj->value.~T();
  obj->pool.~PyRef();
  free_instance(self);
}

template <class T>
PooledValueObject<T>* as_pooled(PyObject* o) {
  return reinterpret_cast<PooledValueObject<T>*>(o);
}

// The object `value` of `type` as argument `param`; anything else is the
// conversion TypeError naming the class.
template <class T>
PooledValueObject<T>* pooled_arg(PyObject* value, PyTypeObject* type, const char* cls, const char* param) {
  return with_argument(param, [&]() -> PooledValueObject<T>* {
    if (value == nullptr || !PyObject_TypeCheck(value, type)) throw_conversion_error(value != nullptr ? value : Py_None, cls);
    return as_pooled<T>(value);
  });
}

// The receiver of a method; a foreign receiver is the conversion TypeError.
template <class T>
PooledValueObject<T>* pooled_self(PyObject* self, PyTypeObject* type, const char* cls) {
  if (self == nullptr || !PyObject_TypeCheck(self, type)) throw_conversion_error(self != nullptr ? self : Py_None, cls);
  return as_pooled<T>(self);
}

// The pool a binary result keeps: the left operand's if it has one, else the right's.
template <class T>
PyObject* pool_of_either(PyObject* left, PyObject* right) {
  PyObject* p = as_pooled<T>(left)->pool.get();
  return p != nullptr ? p : as_pooled<T>(right)->pool.get();
}

}  // namespace quorvane::py
