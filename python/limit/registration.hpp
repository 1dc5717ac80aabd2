// quorvane.limit, registered by module.cpp at its place of the fixed order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

void add_limit_function(ModuleBuilder& m);

}  // namespace quorvane::py
