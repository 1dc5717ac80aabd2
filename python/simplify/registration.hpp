// The simplification surface of the module: its functions and the RewriteRule
// class, each registered by module.cpp at its place of the fixed order.
#pragma once

#include <string_view>

#include "python/module_builder.hpp"

namespace quorvane::py {

// Adds the simplification function `name` ("simplify", "match_pattern", ...);
// an unknown name is a contract violation.
void add_simplify_function(ModuleBuilder& m, std::string_view name);

PyTypeObject* rewrite_rule_type();

}  // namespace quorvane::py
