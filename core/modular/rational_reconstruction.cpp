#include "core/modular/rational_reconstruction.hpp"

namespace quorvane {

std::optional<std::pair<BigInt, BigInt>> rational_reconstruction(const BigInt& n, const BigInt& m) {
  if (mpz_cmp_ui(m.get(), 1) <= 0) return std::nullopt;
  BigInt u;
  mpz_mod(u.get_mutable(), n.get(), m.get());
  if (u.is_zero()) return std::make_pair(BigInt(0), BigInt(1));
  BigInt bound;
  mpz_fdiv_q_2exp(bound.get_mutable(), m.get(), 1);
  mpz_sqrt(bound.get_mutable(), bound.get());
  // Invariant: r_i = t_i * u (mod m).
  BigInt r0 = m, r1 = u, t0(0), t1(1), q;
  while (mpz_cmp(r1.get(), bound.get()) > 0) {
    mpz_tdiv_q(q.get_mutable(), r0.get(), r1.get());
    // (r0, r1) = (r1, r0 - q r1) and (t0, t1) = (t1, t0 - q t1).
    mpz_submul(r0.get_mutable(), q.get(), r1.get());
    mpz_swap(r0.get_mutable(), r1.get_mutable());
    mpz_submul(t0.get_mutable(), q.get(), t1.get());
    mpz_swap(t0.get_mutable(), t1.get_mutable());
  }
  if (r1.is_zero() || t1.is_zero() || mpz_cmpabs(t1.get(), bound.get()) > 0 ||
      mpz_cmpabs(r1.get(), bound.get()) > 0) {
    return std::nullopt;
  }
  // A denominator sharing a factor with m is no inverse modulo m: r1/t1 is then
  // not congruent to n (3 mod 8 would come back as -2/2).
  BigInt g;
  mpz_gcd(g.get_mutable(), t1.get(), m.get());
  if (mpz_cmp_ui(g.get(), 1) != 0) return std::nullopt;
  if (t1.sign() < 0) {
    mpz_neg(r1.get_mutable(), r1.get());
    mpz_neg(t1.get_mutable(), t1.get());
  }
  return std::make_pair(std::move(r1), std::move(t1));
}

}  // namespace quorvane
