#include "core/modular/rational_reconstruction.hpp"

#include <utility>

namespace quorvane {

std::optional<std::pair<BigInt, BigInt>> rational_reconstruction(const BigInt& n, const BigInt& m, Budget* budget) {
  if (m <= int64_t{1}) return std::nullopt;
  BigInt u = n;
  u.reduce_mod(m);
  if (u.is_zero()) return std::make_pair(BigInt(0), BigInt(1));
  const BigInt bound = BigInt::isqrt(BigInt::tdiv(m, BigInt(2)));
  // Invariant: r_i = t_i * u (mod m).
  BigInt r0 = m, r1 = u, t0(0), t1(1);
  while (r1 > bound) {
    charge(budget);
    const BigInt q = BigInt::tdiv(r0, r1);
    // (r0, r1) = (r1, r0 - q r1) and (t0, t1) = (t1, t0 - q t1), in place.
    r0.sub_mul(q, r1);
    std::swap(r0, r1);
    t0.sub_mul(q, t1);
    std::swap(t0, t1);
  }
  if (r1.is_zero() || t1.is_zero() || t1.abs() > bound || r1.abs() > bound) return std::nullopt;
  // A denominator sharing a factor with m is no inverse modulo m: r1/t1 is then
  // not congruent to n (3 mod 8 would come back as -2/2).
  if (BigInt::gcd(t1, m) != int64_t{1}) return std::nullopt;
  if (t1.sign() < 0) {
    r1.negate();
    t1.negate();
  }
  return std::make_pair(std::move(r1), std::move(t1));
}

}  // namespace quorvane
