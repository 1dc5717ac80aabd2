// The Python objects of acausal models: Port and AcausalSystem, each its
// core record and a strong reference to the ExprPool object of its symbols.
// Python offers no way to add components or connections: a system made here
// flattens to the empty DAE, and no call hands out a Port.
#pragma once

#include "core/acausal/acausal.hpp"
#include "python/binding/pool_bound.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct PortClass {
  static constexpr const char* name = "Port";
  using Value = PoolBound<Port>;
  static ClassDef definition();
};
using PyPort = PyClass<PortClass>;

struct AcausalSystemClass {
  static constexpr const char* name = "AcausalSystem";
  using Value = PoolBound<AcausalSystem>;
  static ClassDef definition();
};
using PyAcausalSystem = PyClass<AcausalSystemClass>;

// quorvane.resistor.
void add_resistor(ModuleBuilder& m);

}  // namespace quorvane::py
