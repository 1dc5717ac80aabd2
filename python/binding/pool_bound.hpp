// The value of a class whose instances hold ids of one pool: the core value
// and a strong reference to the ExprPool object that issued the ids, so the
// pool outlives every instance that reads it.
#pragma once

#include <utility>

#include "python/binding/py_class.hpp"
#include "python/binding/ref.hpp"

namespace quorvane::py {

template <class T>
struct PoolBound {
  T core;
  PyRef pool;
};

// A new instance of class C holding `value` and `pool`.
template <class C, class T>
PyRef wrap_pool_bound(ModuleState& st, T value, PyObject* pool) {
  return PyClass<C>::wrap(st, PoolBound<T>{std::move(value), PyRef::borrow(pool)});
}

}  // namespace quorvane::py
