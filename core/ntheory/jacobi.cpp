#include "core/ntheory/jacobi.hpp"

#include "core/ntheory/arguments.hpp"

namespace quorvane {

int jacobi(std::string_view a_text, std::string_view n_text) {
  FlintInteger a = parse_flint_integer(a_text);
  FlintInteger n = parse_flint_integer(n_text);
  require_positive(n);
  if (fmpz_is_one(n.get()) || fmpz_is_even(n.get())) {
    throw_number_theory_domain("Jacobi denominator must be odd and greater than 1");
  }
  return jacobi_symbol(a, n);
}

}  // namespace quorvane
