#include "core/solver/homotopy_settle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace quorvane {

namespace {

// Newton steps towards a root of multiplicity m shrink by (m − 1)/m: the
// polish goes on while they shrink at least by this ratio (m up to 10).
constexpr double kPolishContraction = 0.9;
// A polished end is a candidate simple root when Newton's step there is
// below this share of its size: rounding alone by a well-conditioned root.
constexpr double kSimpleRootStep = 1e-11;
// Ends of one multiple root lie within eps^(1/m) of its size of each other:
// within this share for multiplicities up to about 8.
constexpr double kClusterReach = 1e-2;
// Newton ends a failed path only within this share of its size (of 1 below
// 1) from where it stopped: farther, it may have run to another path's root.
constexpr double kNewtonEndReach = 0.1;
// F against the size of its terms at the level of their rounding: a few
// units of the last place of a double.
constexpr double kRoundingLevel = 4 * 0x1p-52;

// Newton's step on F at x (rows equilibrated); absent where the Jacobian is
// singular.
std::optional<std::vector<Complex>> newton_step(const CompiledSystem& f, const ComplexPoint& x) {
  std::vector<Complex> values;
  f.values(x, values);
  for (Complex& v : values) v = -v;
  ComplexMatrix jacobian;
  f.jacobian(x, jacobian);
  equilibrate_rows(jacobian, values);
  return solve_complex_dense(std::move(jacobian), std::move(values));
}

// The largest |F_i| against the size of F_i's terms at z.
double relative_residual(const CompiledSystem& f, const ComplexPoint& z) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  f.values(z, values, &magnitude);
  double worst = 0.0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = modulus(values[i]);
    if (v != 0.0 && !(v <= worst * magnitude[i])) worst = v / magnitude[i];
  }
  return worst;
}

// Whether F stays at the level of its rounding along the segment from a to b.
bool flat_between(const CompiledSystem& f, const ComplexPoint& a, const ComplexPoint& b) {
  ComplexPoint between(a.size());
  for (const double s : {0.25, 0.5, 0.75}) {
    for (size_t j = 0; j < a.size(); ++j) between[j] = a[j] + scale(s, b[j] - a[j]);
    if (!(relative_residual(f, between) <= kRoundingLevel)) return false;
  }
  return true;
}

// Against the point's size, and the scaled variables' unit below it: at a
// simple root at 0 Newton's step is the point's own noise, however small.
bool simple_candidate(const CompiledSystem& f, const ComplexPoint& x) {
  const std::optional<std::vector<Complex>> step = newton_step(f, x);
  return step && largest_modulus(*step) <= kSimpleRootStep * std::max(1.0, largest_modulus(x));
}

// The clusters being formed: each one's first end and the sum of its ends,
// indexed by the first coordinate's real part of the first end.
struct ClusterSet {
  std::vector<EndCluster> clusters;
  std::vector<ComplexPoint> firsts, sums;
  std::multimap<double, size_t> by_first;

  // The end joins the first cluster within reach with F flat between, or
  // starts its own.
  void join(const CompiledSystem& f, ComplexPoint end) {
    const double reach = kClusterReach * std::max(1.0, largest_modulus(end));
    const double key = end.empty() || !std::isfinite(end[0].re) ? 0.0 : end[0].re;
    for (auto it = by_first.lower_bound(key - reach); it != by_first.end() && it->first <= key + reach; ++it) {
      const size_t c = it->second;
      if (max_distance(firsts[c], end) <= reach && flat_between(f, firsts[c], end)) {
        for (size_t k = 0; k < end.size(); ++k) sums[c][k] = sums[c][k] + end[k];
        ++clusters[c].ends;
        clusters[c].members.push_back(std::move(end));
        return;
      }
    }
    by_first.emplace(key, clusters.size());
    clusters.push_back(EndCluster{ComplexPoint{}, 1, {end}});
    sums.push_back(end);
    firsts.push_back(std::move(end));
  }
};

}  // namespace

double polish_end(const CompiledSystem& f, ComplexPoint& x, uint64_t cap, Budget* budget) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  ComplexPoint y = x;
  f.values(y, values, &magnitude);
  double best = largest_scaled_modulus(values, magnitude);
  double last_length = std::numeric_limits<double>::infinity();
  for (uint64_t k = 0; k < cap && best > 0; ++k) {
    charge(budget, f.cost());
    const std::optional<std::vector<Complex>> delta = newton_step(f, y);
    if (!delta) break;
    const double length = largest_modulus(*delta);
    if (!(length <= kPolishContraction * last_length)) break;
    last_length = length;
    for (size_t i = 0; i < y.size(); ++i) y[i] = y[i] + (*delta)[i];
    f.values(y, values, &magnitude);
    const double residual = largest_scaled_modulus(values, magnitude);
    if (residual < best) {
      best = residual;
      x = y;
    }
  }
  return best;
}

SettledRun settle_ends(const CompiledSystem& f, std::vector<ComplexPoint> ends, std::vector<ComplexPoint> stops,
                       uint64_t failed, const HomotopyOpts& opts, Budget* budget) {
  SettledRun out;
  out.lost = failed;
  for (ComplexPoint& stop : stops) {
    ComplexPoint x = stop;
    polish_end(f, x, opts.max_newton_iters, budget);
    if (max_distance(x, stop) <= kNewtonEndReach * std::max(1.0, largest_modulus(stop)) && simple_candidate(f, x)) {
      ++out.ended_by_newton;
      --out.lost;
      out.simple.push_back(std::move(x));
    }
  }
  ClusterSet others;
  for (ComplexPoint& end : ends) {
    polish_end(f, end, opts.max_newton_iters, budget);
    if (simple_candidate(f, end)) {
      out.simple.push_back(std::move(end));
    } else {
      others.join(f, std::move(end));
    }
  }
  for (size_t c = 0; c < others.clusters.size(); ++c) {
    const double share = 1.0 / static_cast<double>(others.clusters[c].ends);
    for (Complex& v : others.sums[c]) v = scale(share, v);
    others.clusters[c].point = std::move(others.sums[c]);
  }
  out.clusters = std::move(others.clusters);
  return out;
}

}  // namespace quorvane
