// The integration surface of the module: integrate, registered by module.cpp
// at its place of the fixed order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

void add_integrate_function(ModuleBuilder& m);

}  // namespace quorvane::py
