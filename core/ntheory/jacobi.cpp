#include "core/ntheory/jacobi.hpp"

#include "core/ntheory/arguments.hpp"

namespace quorvane {

int jacobi(const BigInt& a, const BigInt& n) {
  require_positive(n);
  if (n == int64_t{1} || n.is_even()) throw_number_theory_domain("Jacobi denominator must be odd and greater than 1");
  return jacobi_symbol(a, n);
}

}  // namespace quorvane
