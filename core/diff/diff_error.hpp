// The failures of differentiation, with their texts.
#pragma once

#include <string_view>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// "cannot differentiate unknown function '{name}'"; for a built-in function
// whose row has no partial derivatives, "cannot differentiate {name}: the
// function has no derivative rule" and, where the row gives it, why (a step
// function's steps, abs at 0), with a remediation for those.
[[noreturn]] void throw_unknown_function(std::string_view name);
// "cannot differentiate power with non-integer exponent". An exponent that is
// an unevaluated rational constant (Python's 1/2 on an Expr builds 1·2^−1)
// gets a remediation naming the Rational to write in its place.
[[noreturn]] void throw_non_integer_exponent(const ExprPool& pool, ExprId exponent);
// "diff_forward: unknown function '{name}'", or "diff_forward: " and the
// text above for a built-in function without a derivative rule.
[[noreturn]] void throw_forward_unknown_function(std::string_view name);
// "diff_forward: non-integer exponent", with the same remediation.
[[noreturn]] void throw_forward_non_integer_exponent(const ExprPool& pool, ExprId exponent);

// "cannot differentiate with respect to the non-commutative symbol '{name}'"
[[noreturn]] void throw_non_commutative_variable(std::string_view name);
// "cannot differentiate {name} of a non-commutative argument"
[[noreturn]] void throw_non_commutative_argument(std::string_view name);

}  // namespace quorvane
