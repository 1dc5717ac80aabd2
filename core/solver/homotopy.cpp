#include "core/solver/homotopy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/solver/mixed_volume.hpp"
#include "core/solver/path_tracker.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/polyhedral.hpp"
#include "core/solver/smale_certify.hpp"

namespace quorvane {

namespace {

constexpr double kPi = 3.141592653589793;

Complex root_of_unity(uint64_t k, uint64_t d) {
  const double theta = (static_cast<double>(k) + static_cast<double>(k)) / static_cast<double>(d) * kPi;
  return Complex{std::cos(theta), std::sin(theta)};
}

void record(const PathOutcome& outcome, std::vector<ComplexPoint>& endpoints, HomotopyStats& stats) {
  ++stats.paths;
  if (const ComplexPoint* end = std::get_if<ComplexPoint>(&outcome)) {
    ++stats.endpoints;
    endpoints.push_back(*end);
  } else {
    ++stats.failed;
  }
}

// Every total-degree start point in order, the last equation's root index
// varying fastest (made one at a time: the list can be long).
template <class Visit>
void for_each_total_degree_point(const std::vector<uint64_t>& degrees, Visit&& visit) {
  const size_t n = degrees.size();
  std::vector<uint64_t> digit(n, 0);
  ComplexPoint point(n);
  for (;;) {
    for (size_t i = 0; i < n; ++i) point[i] = root_of_unity(digit[i], degrees[i]);
    visit(point);
    size_t i = n;
    while (i > 0 && ++digit[i - 1] == degrees[i - 1]) digit[--i] = 0;
    if (i == 0) return;
  }
}

// Each equation times the power of two that brings its largest coefficient
// to within a factor of four of 1 (exactly: the doubles of the coefficients
// only change exponent). The start systems have coefficients of size 1; an
// equation 10^9 times larger or smaller would swamp or vanish beside them,
// and its paths would all move within a sliver of t that no step resolves.
std::vector<GbPoly> balanced_equations(const std::vector<GbPoly>& system) {
  std::vector<GbPoly> out;
  out.reserve(system.size());
  for (const GbPoly& p : system) {
    if (p.is_zero()) {
      out.push_back(p);
      continue;
    }
    int64_t largest = INT64_MIN;
    for (size_t t = 0; t < p.term_count(); ++t) {
      const BigRat& c = p.coefficient(t);
      largest = std::max(largest, static_cast<int64_t>(c.numerator_bits()) - static_cast<int64_t>(c.denominator_bits()));
    }
    BigInt power(int64_t{1});
    power.mul_2exp(static_cast<uint64_t>(largest < 0 ? -largest : largest));
    out.push_back(GbPoly::scale(p, largest < 0 ? BigRat(power) : BigRat(BigInt(int64_t{1}), power)));
  }
  return out;
}

// The distinct solutions so far, indexed by first coordinate: only those
// within the tolerance in that coordinate can be within it in distance.
struct KeptSolutions {
  std::vector<std::vector<double>> points;
  std::multimap<double, size_t> by_first;

  // Within `tol` (Euclidean, strictly) of a kept point; a NaN distance is
  // never within.
  bool seen(const std::vector<double>& x, double tol) const {
    if (x.empty()) return !points.empty();
    if (std::isnan(x[0])) return false;
    for (auto it = by_first.lower_bound(x[0] - 2 * tol); it != by_first.end() && it->first <= x[0] + 2 * tol; ++it) {
      const std::vector<double>& k = points[it->second];
      double sum = 0.0;
      for (size_t j = 0; j < k.size(); ++j) sum += (k[j] - x[j]) * (k[j] - x[j]);
      if (std::sqrt(sum) < tol) return true;
    }
    return false;
  }
  void add(std::vector<double> x) {
    if (!x.empty() && !std::isnan(x[0])) by_first.emplace(x[0], points.size());
    points.push_back(std::move(x));
  }
};

// Newton on F from a path's endpoint while its steps contract and its
// residual does not grow. The tracker's last corrector stops at a residual
// scaled by the size of the terms; near an ill-conditioned root (close
// roots, large coefficients) that leaves the endpoint 1e-5 or more off the
// root, enough for a real root to look complex.
void polish_endpoint(const CompiledSystem& f, ComplexPoint& x, uint64_t cap, Budget* budget) {
  std::vector<Complex> values, next_values;
  std::vector<double> magnitude, next_magnitude;
  ComplexMatrix jacobian;
  f.values(x, values, &magnitude);
  double residual = largest_scaled_modulus(values, magnitude);
  double last_length = std::numeric_limits<double>::infinity();
  ComplexPoint next(x.size());
  for (uint64_t k = 0; k < cap && residual > 0; ++k) {
    charge(budget, f.cost());
    f.jacobian(x, jacobian);
    for (Complex& v : values) v = -v;
    equilibrate_rows(jacobian, values);
    const std::optional<std::vector<Complex>> delta = solve_complex_dense(std::move(jacobian), values);
    if (!delta) return;
    const double length = largest_modulus(*delta);
    if (!(length <= 0.5 * last_length)) return;
    for (size_t i = 0; i < x.size(); ++i) next[i] = x[i] + (*delta)[i];
    f.values(next, next_values, &next_magnitude);
    const double next_residual = largest_scaled_modulus(next_values, next_magnitude);
    if (!(next_residual <= residual)) return;
    x.swap(next);
    values.swap(next_values);
    residual = next_residual;
    last_length = length;
  }
}

bool precedes(const CertifiedSolution& a, const CertifiedSolution& b) {
  for (size_t j = 0; j < a.coordinates.size() && j < b.coordinates.size(); ++j) {
    if (a.coordinates[j] == b.coordinates[j]) continue;
    return a.coordinates[j] < b.coordinates[j];  // false for a NaN: the pair keeps its order
  }
  return false;
}

}  // namespace

Complex homotopy_gamma(std::optional<uint64_t> seed) {
  uint64_t state = seed.value_or(kDefaultGammaSeed);
  const double theta = next_seeded_unit(state) * 6.283185307179586;
  return Complex{std::cos(theta), std::sin(theta)};
}

std::vector<ComplexPoint> total_degree_start_points(const std::vector<uint64_t>& degrees) {
  std::vector<ComplexPoint> points;
  if (std::find(degrees.begin(), degrees.end(), uint64_t{0}) != degrees.end()) return points;
  for_each_total_degree_point(degrees, [&](const ComplexPoint& p) { points.push_back(p); });
  return points;
}

std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& target, const HomotopyOpts& opts,
                                             Budget* budget, HomotopyStats* stats) {
  const std::vector<GbPoly> system = balanced_equations(target);
  HomotopyStats local;
  HomotopyStats& counts = stats != nullptr ? *stats : local;
  std::vector<uint64_t> degrees;
  uint64_t bezout = 1;
  for (const GbPoly& f : system) {
    const uint64_t d = std::max<uint64_t>(gbpoly_total_degree(f), 1);
    degrees.push_back(d);
    if (bezout > UINT64_MAX / d) throw homotopy_budget_exceeded(UINT64_MAX);
    bezout *= d;
  }
  std::vector<ComplexPoint> endpoints;
  if (prefer_polyhedral_start(system)) {
    const uint64_t count = mixed_volume_2d(system).value_or(bezout);
    if (count > opts.max_bezout_paths) throw homotopy_budget_exceeded(count);
    counts.polyhedral = true;
    PolyhedralLifting lifting;
    const std::vector<std::vector<Complex>> twists =
        polyhedral_twists(system, opts.gamma_angle_seed.value_or(kDefaultGammaSeed));
    const std::vector<PolyhedralCell> cells = polyhedral_cells(system[0], system[1], twists, lifting);
    for (const PolyhedralCell& cell : cells) {
      const PolyhedralHomotopy h(system, cell, lifting, twists);
      for (const ComplexPoint& start : binomial_start_points(cell)) {
        record(track_path(h, start, opts, budget), endpoints, counts);
      }
    }
    return endpoints;
  }
  if (bezout > opts.max_bezout_paths) throw homotopy_budget_exceeded(bezout);
  const CompiledSystem compiled(system);
  const TotalDegreeHomotopy h(compiled, homotopy_gamma(opts.gamma_angle_seed), degrees);
  for_each_total_degree_point(degrees, [&](const ComplexPoint& start) {
    record(track_path(h, start, opts, budget), endpoints, counts);
  });
  return endpoints;
}

std::vector<CertifiedSolution> solve_homotopy_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                                     Budget* budget, HomotopyStats* stats) {
  HomotopyStats local;
  HomotopyStats& counts = stats != nullptr ? *stats : local;
  // Tracking, refinement and the certificate see the balanced equations (the
  // same solutions; thresholds and alpha's norms then measure the system,
  // not the size of its coefficients); the residual is the caller's.
  const std::vector<GbPoly> balanced = balanced_equations(system);
  const std::vector<ComplexPoint> endpoints = homotopy_endpoints(balanced, opts, budget, &counts);
  const CompiledSystem compiled(balanced);
  KeptSolutions kept;
  for (ComplexPoint end : endpoints) {
    polish_endpoint(compiled, end, opts.max_newton_iters, budget);
    std::vector<double> x;
    for (const Complex& c : end) {
      if (!(std::fabs(c.im) < 1e-6)) break;
      x.push_back(c.re);
    }
    if (x.size() != end.size()) {
      ++counts.nonreal;
      continue;
    }
    charge(budget, compiled.cost());
    std::optional<std::vector<double>> refined = newton_refine(compiled, std::move(x), opts.refine_tol,
                                                               opts.max_newton_iters);
    if (!refined) {
      ++counts.refine_failed;
      continue;
    }
    if (kept.seen(*refined, opts.dedup_tol)) {
      ++counts.duplicates;
      continue;
    }
    kept.add(std::move(*refined));
  }
  std::vector<CertifiedSolution> solutions;
  for (const std::vector<double>& x : kept.points) {
    CertifiedSolution solution = certify_solution(balanced, x, opts.certify_prec_bits, budget);
    solution.max_residual = largest_abs(real_residuals(system, x));
    solutions.push_back(std::move(solution));
  }
  std::stable_sort(solutions.begin(), solutions.end(), precedes);
  return solutions;
}

std::vector<CertifiedSolution> solve_homotopy(const ExprPool& pool, const std::vector<ExprId>& equations,
                                              const std::vector<ExprId>& vars, const HomotopyOpts& opts,
                                              Budget* budget, HomotopyStats* stats) {
  if (equations.size() != vars.size()) {
    throw homotopy_solver_error(SolverError(SolverErrorKind::EquationCountMismatch,
                                            "number of equations must equal number of variables for "
                                            "zero-dimensional solving"));
  }
  std::vector<GbPoly> system;
  try {
    system = exprs_to_gbpolys(pool, equations, vars, budget);
  } catch (const SolverError& e) {
    throw homotopy_solver_error(e);
  }
  return solve_homotopy_system(system, opts, budget, stats);
}

}  // namespace quorvane
