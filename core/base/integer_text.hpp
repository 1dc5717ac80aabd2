// Reading base-10 integer texts the way the system accepts them everywhere
// (Python int conversion, pool files): optional white space, one optional
// sign, then digits with white space and underscores allowed after any digit.
#pragma once

#include <optional>
#include <string_view>

#include "core/base/bignum.hpp"

namespace quorvane {

// Absent when the text does not follow that grammar (no digit, a stray byte).
std::optional<BigInt> parse_integer_text(std::string_view text);

}  // namespace quorvane
