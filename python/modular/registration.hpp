// The modular-tool surface: the modular_* module functions.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers modular_reduce, modular_lift_crt, modular_rational_reconstruction,
// modular_mignotte_bound and modular_select_lucky_prime, in that order.
void add_modular_functions(ModuleBuilder& m);

}  // namespace quorvane::py
