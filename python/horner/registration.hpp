// horner and emit_c, registered by module.cpp at their place of the order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

void add_horner_functions(ModuleBuilder& m);

}  // namespace quorvane::py
