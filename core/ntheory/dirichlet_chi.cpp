#include "core/ntheory/dirichlet_chi.hpp"

#include "core/ntheory/arguments.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/jacobi.hpp"

namespace quorvane {

DirichletChi DirichletChi::make(std::string_view text) {
  BigInt n = parse_decimal_integer(text);
  require_positive(n);
  if (n < int64_t{3} || n.is_even()) {
    throw_number_theory_domain("quadratic Dirichlet conductor must be odd and \xE2\x89\xA5 3");
  }
  for (const auto& factor : factorint(text).factors) {
    if (factor.second > 1) throw_number_theory_domain("conductor must be square-free");
  }
  return DirichletChi(std::move(n));
}

int DirichletChi::eval(std::string_view n) const { return jacobi(n, conductor_string()); }

}  // namespace quorvane
