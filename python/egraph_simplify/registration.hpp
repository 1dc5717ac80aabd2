// The e-graph simplifier's surface: the EgraphConfig class and
// simplify_egraph_with (simplify_egraph stands with the other one-expression
// simplifiers in python/simplify).
#pragma once

#include <string_view>

#include "core/egraph_simplify/egraph_config.hpp"
#include "python/binding/py_class.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

// Immutable after construction (read-only properties only), so instances may be shared freely.
struct EgraphConfigClass {
  static constexpr const char* name = "EgraphConfig";
  using Value = EgraphConfig;
  static ClassDef definition();
};
using PyEgraphConfig = PyClass<EgraphConfigClass>;

// Registers simplify_egraph_with.
void add_simplify_egraph_with(ModuleBuilder& m);

}  // namespace quorvane::py
