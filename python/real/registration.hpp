// The real-algebra surface: decide, cad_project and cad_lift.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers decide, cad_project, cad_lift, in that order.
void add_real_functions(ModuleBuilder& m);

}  // namespace quorvane::py
