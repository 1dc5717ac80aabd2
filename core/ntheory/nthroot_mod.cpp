#include "core/ntheory/nthroot_mod.hpp"

#include "core/ntheory/arguments.hpp"
#include "core/ntheory/mod_inverse.hpp"

namespace quorvane {

void check_root_degree(const BigInt& k) {
  if (k.is_zero()) throw NumberTheoryError(NumberTheoryErrorKind::InvalidInput, "root degree must be \xE2\x89\xA5 1");
}

BigInt nthroot_mod(const BigInt& a, const BigInt& k, const PrimeModulus& prime) {
  check_root_degree(k);
  const BigInt& p = prime.value();
  BigInt residue = a;
  residue.reduce_mod(p);
  if (k == int64_t{2}) {
    auto root = sqrt_mod(residue, prime);
    if (!root) throw_no_solution();
    return std::move(*root);
  }
  const BigInt order = p - BigInt(1);
  auto e = mod_inverse(k, order);
  if (!e) {
    throw NumberTheoryError(NumberTheoryErrorKind::UnsupportedRootDegree,
                            "nth root modulo p requires k=2 or gcd(k,p\xE2\x88\x92" "1)=1");
  }
  // Exponents are taken in 1 .. p - 1, so p = 2 (where k^-1 mod 1 is 0) keeps a.
  if (e->is_zero()) *e = order;
  return BigInt::pow_mod(residue, *e, p);
}

}  // namespace quorvane
