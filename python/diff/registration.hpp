// The differentiation surface of the module: diff, diff_forward and grad,
// each registered by module.cpp at its place of the fixed order.
#pragma once

#include <string_view>

#include "python/module_builder.hpp"

namespace quorvane::py {

// Adds the differentiation function `name` ("diff", "diff_forward", "grad");
// an unknown name is a contract violation.
void add_diff_function(ModuleBuilder& m, std::string_view name);

}  // namespace quorvane::py
