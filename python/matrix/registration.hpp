// The module functions that answer with a Matrix, registered by module.cpp at
// their place of the fixed order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// quorvane.jacobian(f_vec, x_vec).
void add_jacobian(ModuleBuilder& m);

}  // namespace quorvane::py
