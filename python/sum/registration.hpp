// The sums and products of the module: sum_indefinite, sum_definite,
// product_indefinite, product_definite and verify_wz_pair, and the recurrence
// solvers solve_linear_recurrence_homogeneous and rsolve, registered by
// module.cpp at their places of the fixed order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// sum_indefinite, sum_definite, product_indefinite, product_definite.
void add_sum_product_functions(ModuleBuilder& m);
void add_verify_wz_pair_function(ModuleBuilder& m);
// solve_linear_recurrence_homogeneous, rsolve.
void add_recurrence_functions(ModuleBuilder& m);

}  // namespace quorvane::py
