// quorvane.DerivedResult and quorvane.Series: results that carry a pool object
// and ids of its pool.
//
// A DerivedResult owns its core result (value and log) and a strong reference
// to the pool object. Its texts (the derivation text and the step views) are
// rendered on first use and kept, so making a result over a large shared DAG
// costs nothing until a text is asked for; every text obeys the printers'
// size cap (kMaxTextBytes), past which the getter raises ValueError.
#pragma once

#include <memory>

#include "python/binding/ref.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane::py {

struct DerivedTexts;

struct DerivedResultObject {
  PyObject_HEAD
  PyObject* pool;  // strong reference to a PoolObject
  DerivedResult* result;
  DerivedTexts* texts;  // null until a text is first asked for
};

struct SeriesObject {
  PyObject_HEAD
  PyObject* pool;
  ExprId id;
};

PyTypeObject* derived_result_type();
PyTypeObject* series_type();

inline bool is_derived_result(PyObject* o) { return PyObject_TypeCheck(o, derived_result_type()); }

// A new DerivedResult bound to `pool_object`, taking over `result`.
PyRef make_derived_result(PyObject* pool_object, DerivedResult result);
// A new Series of `id` in the pool of `pool_object`.
PyRef make_series(PyObject* pool_object, ExprId id);

}  // namespace quorvane::py
