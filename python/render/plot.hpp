// plot_svg and plot_dot: the module functions that draw expressions.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers plot_svg, then plot_dot (their place: the end of the number-theory group).
void add_plot_functions(ModuleBuilder& m);

}  // namespace quorvane::py
