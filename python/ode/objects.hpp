// The Python objects of ODE models: ODE and SensitivitySystem.
//
// Each holds its core record and a strong reference to the ExprPool object
// whose ids it holds; both are immutable (every transform makes a new object
// with the same pool) and every Expr they hand out refers to that pool.
#pragma once

#include "core/ode/sensitivity.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct ODEClass {
  static constexpr const char* name = "ODE";
  using Value = PoolBound<ODE>;
  static ClassDef definition();
};
using PyODE = PyClass<ODEClass>;

struct SensitivitySystemClass {
  static constexpr const char* name = "SensitivitySystem";
  using Value = PoolBound<SensitivitySystem>;
  static ClassDef definition();
};
using PySensitivitySystem = PyClass<SensitivitySystemClass>;

// A new ODE object holding `ode` and `pool`.
PyRef wrap_ode(ModuleState& st, ODE ode, PyObject* pool);

// quorvane.lower_to_first_order.
void add_lower_to_first_order(ModuleBuilder& m);
// quorvane.sensitivity_system and quorvane.adjoint_system.
void add_sensitivity_functions(ModuleBuilder& m);

}  // namespace quorvane::py
