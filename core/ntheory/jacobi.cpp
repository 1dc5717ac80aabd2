#include "core/ntheory/jacobi.hpp"

#include "core/ntheory/arguments.hpp"

namespace quorvane {

int jacobi(std::string_view a_text, std::string_view n_text) {
  BigInt a = parse_decimal_integer(a_text);
  BigInt n = parse_decimal_integer(n_text);
  require_positive(n);
  if (n == int64_t{1} || n.is_even()) throw_number_theory_domain("Jacobi denominator must be odd and greater than 1");
  return jacobi_symbol(a, n);
}

}  // namespace quorvane
