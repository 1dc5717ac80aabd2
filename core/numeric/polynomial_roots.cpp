#include "core/numeric/polynomial_roots.hpp"

#include <cmath>

namespace quorvane {

std::optional<std::vector<Complex>> durand_kerner_roots(const std::vector<double>& p) {
  if (p.empty()) return std::nullopt;
  const size_t n = p.size() - 1;
  std::vector<Complex> z;
  if (n == 0) return z;
  std::vector<double> q(p.size());
  for (size_t i = 0; i < p.size(); ++i) q[i] = p[i] / p[n];
  const Complex w{0.4, 0.9};
  z.push_back({1.0, 0.0});
  for (size_t k = 1; k < n; ++k) z.push_back(z.back() * w);
  for (int sweep = 0; sweep < 500; ++sweep) {
    double largest = 0.0;
    for (size_t k = 0; k < n; ++k) {
      Complex num{0.0, 0.0};
      for (size_t i = q.size(); i-- > 0;) num = num * z[k] + Complex{q[i], 0.0};
      Complex den{1.0, 0.0};
      for (size_t l = 0; l < n; ++l) {
        if (l != k) den = den * (z[k] - z[l]);
      }
      const double den_abs2 = den.re * den.re + den.im * den.im;
      const Complex prod = num * Complex{den.re, -den.im};
      const Complex v{prod.re / den_abs2, prod.im / den_abs2};
      z[k] = z[k] - v;
      const double size = std::sqrt(v.re * v.re + v.im * v.im);
      if (size > largest) largest = size;
    }
    if (largest < 1e-14) break;
  }
  return z;
}

RootSplit split_roots(const std::vector<Complex>& z) {
  RootSplit out;
  std::vector<bool> taken(z.size(), false);
  for (size_t j = 0; j < z.size(); ++j) {
    if (taken[j]) continue;
    if (std::fabs(z[j].im) < 1e-7) {
      out.reals.push_back(z[j].re);
      taken[j] = true;
      continue;
    }
    std::optional<size_t> partner;
    double best = 0.0;
    for (size_t i = j + 1; i < z.size(); ++i) {
      if (taken[i]) continue;
      const double dist = std::fabs(z[j].re - z[i].re) + std::fabs(z[j].im + z[i].im);
      if (!partner || dist < best) {
        partner = i;
        best = dist;
      }
    }
    if (partner && best < 1e-5) {
      out.pairs.emplace_back(z[j].re, std::fabs(z[j].im));
      taken[j] = taken[*partner] = true;
    }
  }
  return out;
}

}  // namespace quorvane
