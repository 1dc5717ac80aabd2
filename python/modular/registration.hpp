// The modular-tool surface: the modular_* module functions.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers modular_rational_reconstruction, then modular_select_lucky_prime
// (each at its place in the modular group).
void add_modular_reconstruction_function(ModuleBuilder& m);
void add_modular_lucky_prime_function(ModuleBuilder& m);

}  // namespace quorvane::py
