#include "core/ntheory/square_roots_mod.hpp"

#include <algorithm>

#include "core/base/contract.hpp"
#include "core/flint/integer_ntheory.hpp"

namespace quorvane {

namespace {

// The roots modulo p^f of a unit r (r prime to p, f ≥ 1).
std::vector<BigInt> unit_roots(const BigInt& r, const BigInt& p, uint64_t f) {
  const BigInt pf = BigInt::pow(p, f);
  if (p == int64_t{2}) {
    const uint64_t low = r.mod_u64(8);
    if (f == 1) return {BigInt(1)};
    if (f == 2) return low % 4 == 1 ? std::vector<BigInt>{BigInt(1), BigInt(3)} : std::vector<BigInt>{};
    if (low != 1) return {};
    // s² ≡ r (mod 2^k) lifts to 2^(k+1) as s or s + 2^(k−1), for k ≥ 3.
    BigInt s(1);
    for (uint64_t k = 3; k < f; ++k) {
      BigInt diff = s * s - r;
      if (!diff.divisible_by(BigInt::pow(BigInt(2), k + 1))) s += BigInt::pow(BigInt(2), k - 1);
    }
    const BigInt half = BigInt::pow(BigInt(2), f - 1);
    std::vector<BigInt> out;
    for (BigInt z : {s, pf - s, s + half, pf - s + half}) {
      z.reduce_mod(pf);
      out.push_back(std::move(z));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  const std::optional<PrimeModulus> prime = PrimeModulus::accept(p);
  if (!prime) contract_fail("square_roots_mod: a factor of the modulus is not prime");
  std::optional<BigInt> s = sqrt_mod(r, *prime);
  if (!s) return {};
  // Newton's iteration s ← s − (s² − r)/(2s) doubles the precision each step.
  BigInt modulus = p;
  for (uint64_t k = 1; k < f;) {
    k = std::min(2 * k, f);
    modulus = BigInt::pow(p, k);
    const std::optional<BigInt> inverse = BigInt::invert_mod(*s * BigInt(2), modulus);
    if (!inverse) contract_fail("square_roots_mod: 2s is not a unit");
    BigInt step = (*s * *s - r) * *inverse;
    *s -= step;
    s->reduce_mod(modulus);
  }
  BigInt other = pf - *s;
  std::vector<BigInt> out{std::move(*s), std::move(other)};
  std::sort(out.begin(), out.end());
  return out;
}

// The number of roots modulo p^e of a (before they are built), and the
// roots themselves; a count past `cap` stops early.
struct PrimePowerRoots {
  BigInt count;
  std::vector<BigInt> roots;
};

PrimePowerRoots prime_power_roots(const BigInt& a, const BigInt& p, uint64_t e, const BigInt& cap) {
  const BigInt pe = BigInt::pow(p, e);
  BigInt r = a;
  r.reduce_mod(pe);
  if (r.is_zero()) {
    // z ≡ 0 (mod p^⌈e/2⌉): p^⌊e/2⌋ roots.
    PrimePowerRoots out{BigInt::pow(p, e / 2), {}};
    if (out.count > cap) return out;
    const BigInt step = BigInt::pow(p, (e + 1) / 2);
    for (BigInt z(0); z < pe; z += step) out.roots.push_back(z);
    return out;
  }
  uint64_t v = 0;
  while (r.divisible_by(p)) {
    r.divexact_by(p);
    ++v;
  }
  if (v % 2 == 1) return {BigInt(0), {}};
  // z = p^u·w with w² ≡ r (mod p^f); w is free modulo p^(e−u) above that.
  const uint64_t u = v / 2, f = e - v;
  std::vector<BigInt> base = unit_roots(r, p, f);
  const BigInt lifts = BigInt::pow(p, u);
  PrimePowerRoots out{lifts * BigInt::from_u64(base.size()), {}};
  if (out.count > cap) return out;
  const BigInt pu = BigInt::pow(p, u), pf = BigInt::pow(p, f);
  for (const BigInt& w : base) {
    for (BigInt k(0); k < lifts; k += BigInt(1)) {
      BigInt z = pu * (w + k * pf);
      z.reduce_mod(pe);
      out.roots.push_back(std::move(z));
    }
  }
  std::sort(out.roots.begin(), out.roots.end());
  return out;
}

}  // namespace

std::optional<std::vector<BigInt>> square_roots_mod(const BigInt& a, const std::vector<PrimePowerFactor>& modulus,
                                                    size_t max_roots, Budget* budget) {
  const BigInt cap = BigInt::from_u64(max_roots);
  std::vector<BigInt> roots{BigInt(0)};
  BigInt m(1);
  for (const PrimePowerFactor& f : modulus) {
    charge(budget);
    PrimePowerRoots local = prime_power_roots(a, f.prime, f.exponent, cap);
    if (local.count.is_zero()) return std::vector<BigInt>{};
    if (local.count * BigInt::from_u64(roots.size()) > cap) return std::nullopt;
    const BigInt pe = BigInt::pow(f.prime, f.exponent);
    // z ≡ x (mod m) and z ≡ y (mod p^e): z = x + m·((y − x)·m⁻¹ mod p^e).
    const BigInt m_inverse = *BigInt::invert_mod(m, pe);
    std::vector<BigInt> combined;
    combined.reserve(roots.size() * local.roots.size());
    for (const BigInt& x : roots) {
      for (const BigInt& y : local.roots) {
        charge(budget);
        BigInt t = (y - x) * m_inverse;
        t.reduce_mod(pe);
        combined.push_back(x + m * t);
      }
    }
    roots = std::move(combined);
    m *= pe;
  }
  std::sort(roots.begin(), roots.end());
  return roots;
}

}  // namespace quorvane
