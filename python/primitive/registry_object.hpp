// quorvane.PrimitiveRegistry: a read-only view of the built-in primitives and
// their probed capabilities.
#pragma once

#include "core/primitive/registry.hpp"
#include "python/binding/py_class.hpp"

namespace quorvane::py {

struct PrimitiveRegistryClass {
  static constexpr const char* name = "PrimitiveRegistry";
  using Value = PrimitiveRegistry;
  static ClassDef definition();
};
using PyPrimitiveRegistry = PyClass<PrimitiveRegistryClass>;

}  // namespace quorvane::py
