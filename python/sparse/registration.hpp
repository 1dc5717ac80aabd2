// The sparse-interpolation surface: sparse_interp_univariate, sparse_interp
// and gcd_sparse.
#pragma once

#include "python/module_builder.hpp"

namespace quorvane::py {

// Registers sparse_interp_univariate, sparse_interp and gcd_sparse, in that order.
void add_sparse_functions(ModuleBuilder& m);

}  // namespace quorvane::py
