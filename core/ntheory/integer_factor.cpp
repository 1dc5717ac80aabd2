#include "core/ntheory/integer_factor.hpp"

#include "core/flint/integer_factor.hpp"
#include "core/ntheory/arguments.hpp"

namespace quorvane {

IntegerFactorization factorint(std::string_view text) {
  FlintInteger n = parse_flint_integer(text);
  if (n.is_zero()) throw_number_theory_domain("factorint(0) is undefined");
  FlintIntegerFactor f(n);
  IntegerFactorization out{f.sign() < 0 ? -1 : 1, {}};
  out.factors.reserve(f.count());
  for (size_t i = 0; i < f.count(); ++i) out.factors.emplace_back(f.prime(i).to_string(), f.exponent(i));
  return out;
}

std::string totient(std::string_view text) {
  FlintInteger n = parse_flint_integer(text);
  require_positive(n);
  return euler_phi(n).to_string();
}

}  // namespace quorvane
