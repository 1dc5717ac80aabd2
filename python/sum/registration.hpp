// The sums and products of the module: sum_indefinite, sum_definite,
// product_indefinite, product_definite and verify_wz_pair, registered by
// module.cpp at their places of the fixed order.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// sum_indefinite, sum_definite, product_indefinite, product_definite.
void add_sum_product_functions(ModuleBuilder& m);
void add_verify_wz_pair_function(ModuleBuilder& m);

}  // namespace quorvane::py
