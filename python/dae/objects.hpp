// The Python object of DAE models: DAE, its core record and a strong
// reference to the ExprPool object whose ids it holds. Immutable; every
// result that holds a system makes a new DAE object with the same pool.
#pragma once

#include "core/dae/dae.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct DAEClass {
  static constexpr const char* name = "DAE";
  using Value = PoolBound<DAE>;
  static ClassDef definition();
};
using PyDAE = PyClass<DAEClass>;

PyRef wrap_dae(ModuleState& st, DAE dae, PyObject* pool);

// quorvane.pantelides.
void add_pantelides(ModuleBuilder& m);

}  // namespace quorvane::py
