// The integer primitives of e-graph programs, on signed 64-bit values.
//
// Contract: each gives the exact result or nothing; nothing wraps. A match
// whose action needs a primitive that gives nothing does not fire.
// checked_pow has no result for a negative exponent; 0^0 is 1.
#pragma once

#include <cstdint>
#include <optional>

#include "core/egraph/program.hpp"

namespace quorvane::egraph_detail {

std::optional<int64_t> checked_add(int64_t a, int64_t b);
std::optional<int64_t> checked_mul(int64_t a, int64_t b);
std::optional<int64_t> checked_pow(int64_t base, int64_t exponent);
std::optional<int64_t> apply_primitive(EgraphPrimitive op, int64_t a, int64_t b);

}  // namespace quorvane::egraph_detail
