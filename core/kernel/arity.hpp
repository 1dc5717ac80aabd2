// The fixed failure for a node read with fewer arguments than an operation
// needs (a Not without an argument, exp() with none): a ContractViolation
// "index out of bounds: the len is {len} but the index is {index}".
#pragma once

#include <cstddef>

namespace quorvane {

[[noreturn]] void fail_index_out_of_bounds(size_t len, size_t index);

}  // namespace quorvane
