// quorvane.interval_eval: rigorous evaluation of an expression in ball arithmetic.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

void add_interval_eval(ModuleBuilder& m);

}  // namespace quorvane::py
