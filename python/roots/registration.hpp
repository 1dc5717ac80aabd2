// The real-root surface: the RootInterval class and the functions real_roots
// and refine_root.
#pragma once

#include "core/roots/root_interval.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

struct RootIntervalClass {
  static constexpr const char* name = "RootInterval";
  using Value = RootInterval;
  static ClassDef definition();
};
using PyRootInterval = PyClass<RootIntervalClass>;

// Registers real_roots and refine_root, in that order.
void add_real_root_functions(ModuleBuilder& m);

}  // namespace quorvane::py
