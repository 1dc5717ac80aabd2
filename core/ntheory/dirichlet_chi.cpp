#include "core/ntheory/dirichlet_chi.hpp"

#include "core/ntheory/arguments.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/jacobi.hpp"

namespace quorvane {

DirichletChi DirichletChi::make(const BigInt& n, Budget* budget) {
  require_positive(n);
  if (n < int64_t{3} || n.is_even()) {
    throw_number_theory_domain("quadratic Dirichlet conductor must be odd and \xE2\x89\xA5 3");
  }
  for (const PrimePowerFactor& factor : factor_integer(n, budget)) {
    if (factor.exponent > 1) throw_number_theory_domain("conductor must be square-free");
  }
  return DirichletChi(n);
}

int DirichletChi::eval(const BigInt& n) const { return jacobi(n, conductor_); }

}  // namespace quorvane
