#include "core/flint/integer_ntheory.hpp"

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// a mod m in [0, m) for a positive m, in FLINT.
FlintInteger reduced(const BigInt& a, const FlintInteger& m) {
  FlintInteger value = fmpz_from_integer(a);
  FlintInteger r;
  fmpz_mod(r.get_mutable(), value.get(), m.get());
  return r;
}

}  // namespace

int prime_test(const BigInt& n) {
  if (n <= int64_t{1}) return 0;
  return fmpz_is_prime(fmpz_from_integer(n).get());
}

bool is_probable_prime(const BigInt& n) {
  if (n < int64_t{2}) return false;
  return fmpz_is_probabprime(fmpz_from_integer(n).get()) != 0;
}

std::optional<PrimeModulus> PrimeModulus::accept(const BigInt& p) {
  if (prime_test(p) == 0) return std::nullopt;
  return PrimeModulus(p, fmpz_from_integer(p));
}

std::optional<BigInt> sqrt_mod(const BigInt& a, const PrimeModulus& p) {
  FlintInteger root;
  if (fmpz_sqrtmod(root.get_mutable(), reduced(a, p.flint_).get(), p.flint_.get()) == 0) return std::nullopt;
  return integer_from_fmpz(root);
}

int jacobi_symbol(const BigInt& a, const BigInt& n) {
  if (n.sign() <= 0 || n.is_even()) contract_fail("jacobi_symbol: denominator must be odd and positive");
  if (n == int64_t{1}) return 1;
  // The symbol depends on a mod n only; FLINT is documented for reduced a.
  const FlintInteger modulus = fmpz_from_integer(n);
  return fmpz_jacobi(reduced(a, modulus).get(), modulus.get());
}

BigInt next_prime(const BigInt& n, bool proved) {
  if (n < int64_t{2}) return BigInt(2);
  FlintInteger r;
  fmpz_nextprime(r.get_mutable(), fmpz_from_integer(n).get(), proved ? 1 : 0);
  return integer_from_fmpz(r);
}

}  // namespace quorvane
