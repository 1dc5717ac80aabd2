#include "core/ntheory/nthroot_mod.hpp"

#include "core/ntheory/arguments.hpp"
#include "core/ntheory/mod_inverse.hpp"

namespace quorvane {

std::string nthroot_mod(std::string_view a_text, uint64_t k, std::string_view p_text) {
  if (k == 0) throw NumberTheoryError(NumberTheoryErrorKind::InvalidInput, "root degree must be \xE2\x89\xA5 1");
  BigInt p = parse_decimal_integer(p_text);
  require_positive(p);
  PrimeModulus prime = require_prime(p);
  BigInt a = parse_decimal_integer(a_text);
  a.reduce_mod(p);
  if (k == 2) {
    auto root = sqrt_mod(a, prime);
    if (!root) throw_no_solution();
    return root->to_string(10);
  }
  const BigInt order = p - BigInt(1);
  auto e = mod_inverse(BigInt::from_u64(k), order);
  if (!e) {
    throw NumberTheoryError(NumberTheoryErrorKind::UnsupportedRootDegree,
                            "nth root modulo p requires k=2 or gcd(k,p\xE2\x88\x92" "1)=1");
  }
  // Exponents are taken in 1 .. p - 1, so p = 2 (where k^-1 mod 1 is 0) keeps a.
  if (e->is_zero()) *e = order;
  return BigInt::pow_mod(a, *e, p).to_string(10);
}

}  // namespace quorvane
