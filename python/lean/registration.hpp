// to_lean, registered by module.cpp at its place of the order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

void add_to_lean_function(ModuleBuilder& m);

}  // namespace quorvane::py
