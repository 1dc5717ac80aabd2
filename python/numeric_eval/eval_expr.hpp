// eval_expr(expr, bindings): numeric evaluation of an expression at one point.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers eval_expr (its place: the evaluation group, after compile_expr).
void add_eval_functions(ModuleBuilder& m);

}  // namespace quorvane::py
