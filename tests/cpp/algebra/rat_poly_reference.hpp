// A plain reference for dense polynomials over Q: classical division and the
// recursive extended Euclidean algorithm written from their definitions on
// bare coefficient lists, sharing no code with RatUniPoly. The matrix tests
// check RatUniPoly, and the transforms built from its cofactors, against it.
#pragma once

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/algebra/rat_uni_poly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane::test {

using Coeffs = std::vector<BigRat>;

inline BigRat rq(int64_t n, int64_t d = 1) { return BigRat(BigInt(n), BigInt(d)); }

inline RatUniPoly rp(std::vector<BigRat> c) { return RatUniPoly::normalize(std::move(c)); }
inline RatUniPoly rpi(std::vector<int64_t> c) {
  std::vector<BigRat> v;
  for (int64_t x : c) v.push_back(BigRat::from_i64(x));
  return RatUniPoly::normalize(std::move(v));
}

inline void ref_trim(Coeffs& p) {
  while (!p.empty() && p.back().is_zero()) p.pop_back();
}

inline Coeffs ref_add(Coeffs a, const Coeffs& b, int sign = 1) {
  if (a.size() < b.size()) a.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    if (sign > 0) {
      a[i] += b[i];
    } else {
      a[i] -= b[i];
    }
  }
  ref_trim(a);
  return a;
}

inline Coeffs ref_mul(const Coeffs& a, const Coeffs& b) {
  if (a.empty() || b.empty()) return {};
  Coeffs r(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) r[i + j] += a[i] * b[j];
  }
  ref_trim(r);
  return r;
}

inline std::pair<Coeffs, Coeffs> ref_divrem(const Coeffs& a, const Coeffs& b) {
  Coeffs r = a;
  Coeffs q(a.size() >= b.size() ? a.size() - b.size() + 1 : 1);
  while (!r.empty() && r.size() >= b.size()) {
    BigRat t = r.back() / b.back();
    const size_t i = r.size() - b.size();
    q[i] += t;
    for (size_t k = 0; k < b.size(); ++k) r[i + k] -= t * b[k];
    ref_trim(r);
  }
  ref_trim(q);
  return {q, r};
}

// (s, t, g) by recursion on b, exactly as the definition reads.
inline std::tuple<Coeffs, Coeffs, Coeffs> ref_xgcd(const Coeffs& a, const Coeffs& b) {
  if (!b.empty()) {
    auto [q, r] = ref_divrem(a, b);
    auto [s1, t1, g] = ref_xgcd(b, r);
    return {t1, ref_add(s1, ref_mul(q, t1), -1), g};
  }
  if (!a.empty()) {
    BigRat c = BigRat::from_i64(1) / a.back();
    return {Coeffs{c}, Coeffs{}, ref_mul(a, Coeffs{c})};
  }
  return {Coeffs{}, Coeffs{BigRat::from_i64(1)}, Coeffs{}};
}

// A polynomial of this degree (-1: zero) with small random rational
// coefficients, integers half the time.
inline RatUniPoly random_rat_poly(std::mt19937_64& rng, int degree, int64_t bound = 9) {
  std::uniform_int_distribution<int64_t> num(-bound, bound), den(1, 4);
  Coeffs c;
  for (int i = 0; i <= degree; ++i) {
    int64_t n = num(rng);
    if (i == degree && n == 0) n = 1;
    c.push_back(rng() % 2 ? BigRat::from_i64(n) : rq(n, den(rng)));
  }
  return RatUniPoly::normalize(std::move(c));
}

}  // namespace quorvane::test
