// The failures of differentiation, with their texts.
#pragma once

#include <string_view>

#include "core/errors/area_error.hpp"

namespace quorvane {

// "cannot differentiate unknown function '{name}'"
[[noreturn]] void throw_unknown_function(std::string_view name);
// "cannot differentiate power with non-integer exponent"
[[noreturn]] void throw_non_integer_exponent();
// "diff_forward: unknown function '{name}'"
[[noreturn]] void throw_forward_unknown_function(std::string_view name);
// "diff_forward: non-integer exponent"
[[noreturn]] void throw_forward_non_integer_exponent();

// "cannot differentiate with respect to the non-commutative symbol '{name}'"
[[noreturn]] void throw_non_commutative_variable(std::string_view name);
// "cannot differentiate {name} of a non-commutative argument"
[[noreturn]] void throw_non_commutative_argument(std::string_view name);

}  // namespace quorvane
