#include "core/diff/diff_error.hpp"

#include <string>

namespace quorvane {

void throw_unknown_function(std::string_view name) {
  throw DiffError(DiffErrorKind::UnknownFunction,
                  "cannot differentiate unknown function '" + std::string(name) + "'");
}
void throw_non_integer_exponent() {
  throw DiffError(DiffErrorKind::NonIntegerExponent, "cannot differentiate power with non-integer exponent");
}
void throw_forward_unknown_function(std::string_view name) {
  throw DiffError(DiffErrorKind::ForwardUnknownFunction, "diff_forward: unknown function '" + std::string(name) + "'");
}
void throw_forward_non_integer_exponent() {
  throw DiffError(DiffErrorKind::ForwardNonIntegerExponent, "diff_forward: non-integer exponent");
}

void throw_non_commutative_variable(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate with respect to the non-commutative symbol '" + std::string(name) + "'");
}
void throw_non_commutative_argument(std::string_view name) {
  throw DiffError(DiffErrorKind::NonCommutative,
                  "cannot differentiate " + std::string(name) + " of a non-commutative argument");
}

}  // namespace quorvane
