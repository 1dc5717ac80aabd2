#include "core/numeric/least_squares.hpp"

#include <cmath>

namespace quorvane {

std::optional<std::vector<double>> least_squares_householder(std::vector<std::vector<double>> a,
                                                             std::vector<double> b) {
  const size_t m = a.size(), n = a.front().size();
  std::vector<double> v(m);
  for (size_t k = 0; k < n; ++k) {
    double norm = 0.0;
    for (size_t i = k; i < m; ++i) norm = std::hypot(norm, a[i][k]);
    if (!(norm * norm >= 1e-12)) return std::nullopt;
    const double alpha = a[k][k] > 0.0 ? -norm : norm;
    for (size_t i = k; i < m; ++i) v[i] = a[i][k];
    v[k] -= alpha;
    double vv = 0.0;
    for (size_t i = k; i < m; ++i) vv += v[i] * v[i];
    if (!(vv > 0.0)) return std::nullopt;
    const auto reflect = [&](auto&& at) {
      double dot = 0.0;
      for (size_t i = k; i < m; ++i) dot += v[i] * at(i);
      const double f = 2.0 * dot / vv;
      for (size_t i = k; i < m; ++i) at(i) -= f * v[i];
    };
    for (size_t j = k; j < n; ++j) reflect([&](size_t i) -> double& { return a[i][j]; });
    reflect([&](size_t i) -> double& { return b[i]; });
  }
  std::vector<double> c(n);
  for (size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (size_t j = i + 1; j < n; ++j) sum -= a[i][j] * c[j];
    c[i] = sum / a[i][i];
    if (!std::isfinite(c[i])) return std::nullopt;
  }
  return c;
}

}  // namespace quorvane
