#include "core/flint/integer_ntheory.hpp"

#include "core/kernel/contract.hpp"

namespace quorvane {

int prime_test(const FlintInteger& n) {
  if (fmpz_cmp_ui(n.get(), 1) <= 0) return 0;
  return fmpz_is_prime(n.get());
}

bool is_probable_prime(const FlintInteger& n) {
  if (fmpz_cmp_ui(n.get(), 2) < 0) return false;
  return fmpz_is_probabprime(n.get()) != 0;
}

FlintInteger mod_nonnegative(const FlintInteger& a, const FlintInteger& m) {
  if (m.sign() <= 0) contract_fail("mod_nonnegative: modulus must be positive");
  FlintInteger r;
  fmpz_mod(r.get_mutable(), a.get(), m.get());
  return r;
}

FlintInteger pow_mod(const FlintInteger& base, const FlintInteger& e, const FlintInteger& m) {
  if (m.sign() <= 0) contract_fail("pow_mod: modulus must be positive");
  if (e.sign() < 0) contract_fail("pow_mod: exponent must be non-negative");
  // fmpz_powm wants a reduced base on some FLINT versions.
  FlintInteger b = mod_nonnegative(base, m);
  FlintInteger r;
  fmpz_powm(r.get_mutable(), b.get(), e.get(), m.get());
  return r;
}

std::optional<PrimeModulus> PrimeModulus::accept(const FlintInteger& p) {
  if (prime_test(p) == 0) return std::nullopt;
  return PrimeModulus(p);
}

std::optional<FlintInteger> sqrt_mod(const FlintInteger& a, const PrimeModulus& p) {
  FlintInteger reduced = mod_nonnegative(a, p.value());
  FlintInteger root;
  if (fmpz_sqrtmod(root.get_mutable(), reduced.get(), p.value().get()) == 0) return std::nullopt;
  return root;
}

int jacobi_symbol(const FlintInteger& a, const FlintInteger& n) {
  if (n.sign() <= 0 || fmpz_is_even(n.get())) contract_fail("jacobi_symbol: denominator must be odd and positive");
  if (fmpz_is_one(n.get())) return 1;
  // The symbol depends on a mod n only; FLINT is documented for reduced a.
  FlintInteger reduced = mod_nonnegative(a, n);
  return fmpz_jacobi(reduced.get(), n.get());
}

FlintInteger next_prime(const FlintInteger& n, bool proved) {
  FlintInteger r;
  if (fmpz_cmp_ui(n.get(), 2) < 0) {
    fmpz_set_ui(r.get_mutable(), 2);
    return r;
  }
  fmpz_nextprime(r.get_mutable(), n.get(), proved ? 1 : 0);
  return r;
}

}  // namespace quorvane
