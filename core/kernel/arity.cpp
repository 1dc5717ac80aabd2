#include "core/kernel/arity.hpp"

#include <string>

#include "core/base/contract.hpp"

namespace quorvane {

void fail_index_out_of_bounds(size_t len, size_t index) {
  contract_fail("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                std::to_string(index));
}

}  // namespace quorvane
