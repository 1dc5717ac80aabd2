#include "core/ntheory/mod_inverse.hpp"

namespace quorvane {

std::optional<BigInt> mod_inverse(const BigInt& a, const BigInt& m) {
  if (m.sign() <= 0) return std::nullopt;
  if (mpz_cmp_ui(m.get(), 1) == 0) return BigInt(0);
  BigInt reduced;
  mpz_tdiv_r(reduced.get_mutable(), a.get(), m.get());
  BigInt g, s;
  mpz_gcdext(g.get_mutable(), s.get_mutable(), nullptr, reduced.get(), m.get());
  if (mpz_cmp_ui(g.get(), 1) != 0) return std::nullopt;
  mpz_mod(s.get_mutable(), s.get(), m.get());
  return s;
}

}  // namespace quorvane
