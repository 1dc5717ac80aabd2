// The formula surface: piecewise, satisfiable and the constructors And, Or,
// Not, Forall, Exists.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers piecewise, satisfiable, And, Or, Not, Forall, Exists, in that order.
void add_logic_functions(ModuleBuilder& m);

}  // namespace quorvane::py
