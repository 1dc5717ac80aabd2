// Independent facts about y^2 = f(x) over a small F_p (f monic, odd degree
// 2g + 1), for checking the group law and the torsion decision: every reduced
// divisor class by enumeration, and the Jacobian's order from the point
// counts over F_p and F_p² through the L-polynomial (genus 2).
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/curves/mumford.hpp"

namespace quorvane::testing {

using MumfordKey = std::pair<FpPoly, FpPoly>;

// Every (u, v) with u monic of degree ≤ g, deg v < deg u and u | f − v².
inline std::set<MumfordKey> all_reduced_classes(const HyperellipticFp& c) {
  const PrimeField& k = c.field;
  std::set<MumfordKey> out;
  for (uint64_t degree = 0; degree <= c.genus; ++degree) {
    uint64_t count = 1;
    for (uint64_t i = 0; i < degree; ++i) count *= k.p;
    for (uint64_t ui = 0; ui < count; ++ui) {
      FpPoly u(degree + 1, 0);
      for (uint64_t i = 0, n = ui; i < degree; ++i, n /= k.p) u[i] = n % k.p;
      u[degree] = 1;
      for (uint64_t vi = 0; vi < count; ++vi) {
        FpPoly v(degree, 0);
        for (uint64_t i = 0, n = vi; i < degree; ++i, n /= k.p) v[i] = n % k.p;
        v = poly_trim(k, v);
        if (poly_rem(k, poly_sub(k, c.f, poly_mul(k, v, v)), u).empty()) out.insert({u, v});
      }
    }
  }
  return out;
}

// F_p² = F_p[t]/(t² − n) for a non-residue n; p odd.
struct Fp2 {
  uint64_t p, n;
  using E = std::pair<uint64_t, uint64_t>;
  E mul(E a, E b) const {
    const PrimeField k{p};
    return {k.add(k.mul(a.first, b.first), k.mul(n, k.mul(a.second, b.second))),
            k.add(k.mul(a.first, b.second), k.mul(a.second, b.first))};
  }
  E add(E a, E b) const {
    const PrimeField k{p};
    return {k.add(a.first, b.first), k.add(a.second, b.second)};
  }
  E pow(E a, uint64_t e) const {
    E r{1, 0};
    for (; e > 0; e >>= 1, a = mul(a, a)) {
      if (e & 1) r = mul(r, a);
    }
    return r;
  }
};

// Affine points plus the one point at infinity, over F_p and over F_p².
inline std::pair<uint64_t, uint64_t> point_counts(const HyperellipticFp& c) {
  const PrimeField& k = c.field;
  const uint64_t p = k.p;
  uint64_t n1 = 1, n2 = 1;
  for (uint64_t x = 0; x < p; ++x) {
    const uint64_t y2 = poly_eval(k, c.f, x);
    n1 += y2 == 0 ? 1 : (k.pow(y2, (p - 1) / 2) == 1 ? 2 : 0);
  }
  uint64_t nonresidue = 2;
  while (k.pow(nonresidue, (p - 1) / 2) == 1) ++nonresidue;
  const Fp2 f2{p, nonresidue};
  for (uint64_t a = 0; a < p; ++a) {
    for (uint64_t b = 0; b < p; ++b) {
      Fp2::E value{0, 0};
      for (size_t i = c.f.size(); i-- > 0;) value = f2.add(f2.mul(value, {a, b}), {c.f[i], 0});
      if (value == Fp2::E{0, 0}) {
        n2 += 1;
      } else if (f2.pow(value, (p * p - 1) / 2) == Fp2::E{1, 0}) {
        n2 += 2;
      }
    }
  }
  return {n1, n2};
}

// #J(F_p) = L(1) for genus 2: L(T) = 1 + c1·T + c2·T² + p·c1·T³ + p²·T⁴.
inline int64_t genus2_jacobian_order(const HyperellipticFp& c) {
  const auto [n1, n2] = point_counts(c);
  const int64_t p = static_cast<int64_t>(c.field.p);
  const int64_t c1 = static_cast<int64_t>(n1) - p - 1;
  const int64_t c2 = (static_cast<int64_t>(n2) - p * p - 1 + c1 * c1) / 2;
  return 1 + c1 + c2 + p * c1 + p * p;
}

// The order of d by stepping its multiples; 0 when none up to `limit` is
// neutral (a broken group law must fail a test, not hang it).
inline uint64_t brute_force_order(const HyperellipticFp& c, const MumfordFp& d, uint64_t limit = 100000) {
  MumfordFp m = d;
  for (uint64_t k = 1; k <= limit; ++k, m = mumford_add(c, m, d)) {
    if (mumford_is_neutral(m)) return k;
  }
  return 0;
}

}  // namespace quorvane::testing
