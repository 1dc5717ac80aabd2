// The field's standard polynomial systems as GbPolys, shared by the Groebner
// tests and benchmarks: cyclic-n and katsura-n, plus small builders.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/groebner/gb_poly.hpp"

namespace quorvane::test {

inline BigRat rat(int64_t num, int64_t den = 1) { return BigRat(BigInt(num), BigInt(den)); }

// A polynomial in n variables from (coefficient, exponent vector) pairs.
inline GbPoly gb(size_t n, std::initializer_list<std::pair<BigRat, std::vector<uint32_t>>> terms) {
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (const auto& [c, e] : terms) {
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.push_back(c);
  }
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

// The small worked examples (x is variable 0, y variable 1).
inline GbPoly xy_minus_1() { return gb(2, {{rat(1), {1, 1}}, {rat(-1), {0, 0}}}); }
inline GbPoly x2_minus_y() { return gb(2, {{rat(1), {2, 0}}, {rat(-1), {0, 1}}}); }
inline GbPoly y2_minus_x() { return gb(2, {{rat(1), {0, 2}}, {rat(-1), {1, 0}}}); }

// cyclic-n: the elementary cyclic sums of degrees 1 ... n-1 and x0*...*x(n-1) - 1.
inline std::vector<GbPoly> cyclic_system(size_t n) {
  std::vector<GbPoly> out;
  for (size_t d = 1; d < n; ++d) {
    std::vector<uint32_t> exps;
    std::vector<BigRat> coeffs;
    for (size_t i = 0; i < n; ++i) {
      std::vector<uint32_t> e(n, 0);
      for (size_t k = 0; k < d; ++k) e[(i + k) % n] += 1;
      exps.insert(exps.end(), e.begin(), e.end());
      coeffs.push_back(rat(1));
    }
    out.push_back(GbPoly::from_terms(n, std::move(exps), std::move(coeffs)));
  }
  std::vector<uint32_t> all(n, 1);
  std::vector<uint32_t> exps(all);
  exps.insert(exps.end(), n, 0);
  out.push_back(GbPoly::from_terms(n, std::move(exps), {rat(1), rat(-1)}));
  return out;
}

// katsura-n in the n + 1 variables x0 ... xn: for m < n,
// sum_{l=-n..n} x_|l| x_|m-l| - x_m, and x0 + 2 (x1 + ... + xn) - 1.
inline std::vector<GbPoly> katsura_system(size_t n) {
  const size_t vars = n + 1;
  std::vector<GbPoly> out;
  auto index = [&](long l) -> long { return l < 0 ? -l : l; };
  for (long m = 0; m < static_cast<long>(n); ++m) {
    std::vector<uint32_t> exps;
    std::vector<BigRat> coeffs;
    for (long l = -static_cast<long>(n); l <= static_cast<long>(n); ++l) {
      long a = index(l);
      long b = index(m - l);
      if (a > static_cast<long>(n) || b > static_cast<long>(n)) continue;
      std::vector<uint32_t> e(vars, 0);
      e[a] += 1;
      e[b] += 1;
      exps.insert(exps.end(), e.begin(), e.end());
      coeffs.push_back(rat(1));
    }
    std::vector<uint32_t> e(vars, 0);
    e[m] = 1;
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.push_back(rat(-1));
    out.push_back(GbPoly::from_terms(vars, std::move(exps), std::move(coeffs)));
  }
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (size_t l = 0; l <= n; ++l) {
    std::vector<uint32_t> e(vars, 0);
    e[l] = 1;
    exps.insert(exps.end(), e.begin(), e.end());
    coeffs.push_back(rat(l == 0 ? 1 : 2));
  }
  exps.insert(exps.end(), vars, 0);
  coeffs.push_back(rat(-1));
  out.push_back(GbPoly::from_terms(vars, std::move(exps), std::move(coeffs)));
  return out;
}

}  // namespace quorvane::test
