// The real-root surface: the RootInterval class and the functions real_roots
// and refine_root.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

PyTypeObject* root_interval_type();

// Registers real_roots and refine_root, in that order.
void add_real_root_functions(ModuleBuilder& m);

}  // namespace quorvane::py
