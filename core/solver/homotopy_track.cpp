#include "core/solver/homotopy_track.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <variant>

#include "core/solver/path_tracker.hpp"
#include "core/solver/polyhedral.hpp"
#include "core/solver/projective_homotopy.hpp"

namespace quorvane {

namespace {

constexpr double kPi = 3.141592653589793;
// A projective end is finite when its homogenising coordinate is this many
// times its own accuracy and this share of the point: a root at 10^12 in the
// scaled variables is, a point at infinity that rounding leaves 10^-11 off
// the line w = 0 is not.
constexpr double kFiniteMargin = 1e3;
constexpr double kFiniteFloor = 1e-14;
// Two paths stand at one point at t = 1 − s_E when they are this share of
// its size apart, or a hundred times the corrector's tolerance.
constexpr double kSamePathPoint = 1e-8;
// A retrack after a jump: steps in t this many times shorter, the corrector
// this many times stricter.
constexpr double kRetrackStep = 16;
constexpr double kRetrackTolerance = 100;

Complex root_of_unity(uint64_t k, uint64_t d) {
  const double theta = (static_cast<double>(k) + static_cast<double>(k)) / static_cast<double>(d) * kPi;
  return Complex{std::cos(theta), std::sin(theta)};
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

bool is_finite_end(const ProjectiveEnd& end) {
  const double w = modulus(end.point.back());
  return w > kFiniteMargin * end.accuracy && w > kFiniteFloor * largest_modulus(end.point);
}

// One projective path: its start on the patch, and how it ended.
struct ProjectivePath {
  ComplexPoint start;
  ProjectiveOutcome outcome;
  ComplexPoint stopped;  // where a failed path stopped
};

double same_point_share(const HomotopyOpts& opts) {
  return std::max(kSamePathPoint, kRetrackTolerance * opts.corrector_tol);
}

// The paths whose ends share their point at t = 1 − s_E with another's.
std::vector<size_t> paths_that_met(const std::vector<ProjectivePath>& paths, const HomotopyOpts& opts) {
  std::multimap<double, size_t> by_first;
  std::vector<bool> met(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    const ProjectiveEnd* end = std::get_if<ProjectiveEnd>(&paths[i].outcome);
    if (end == nullptr || end->zone_entry.empty() || !std::isfinite(end->zone_entry[0].re)) continue;
    const ComplexPoint& z = end->zone_entry;
    const double reach = same_point_share(opts) * largest_modulus(z);
    for (auto it = by_first.lower_bound(z[0].re - reach); it != by_first.end() && it->first <= z[0].re + reach;
         ++it) {
      const ComplexPoint& other = std::get<ProjectiveEnd>(paths[it->second].outcome).zone_entry;
      if (max_distance(other, z) <= reach) met[i] = met[it->second] = true;
    }
    by_first.emplace(z[0].re, i);
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < met.size(); ++i) {
    if (met[i]) out.push_back(i);
  }
  return out;
}

// Of the paths that still share a point, one keeps its end; the others fail.
void keep_one_of_each_meeting(std::vector<ProjectivePath>& paths, const std::vector<size_t>& met,
                              const HomotopyOpts& opts) {
  std::multimap<double, size_t> kept;
  for (size_t i : met) {
    ProjectivePath& path = paths[i];
    const ProjectiveEnd& end = std::get<ProjectiveEnd>(path.outcome);
    const ComplexPoint& z = end.zone_entry;
    const double reach = same_point_share(opts) * largest_modulus(z);
    bool taken = false;
    for (auto it = kept.lower_bound(z[0].re - reach); it != kept.end() && it->first <= z[0].re + reach; ++it) {
      taken = taken || max_distance(std::get<ProjectiveEnd>(paths[it->second].outcome).zone_entry, z) <= reach;
    }
    if (!taken) {
      kept.emplace(z[0].re, i);
      continue;
    }
    path.stopped = end.point;
    path.outcome = homotopy_path_failed(kReasonCorrector);
  }
}

void retrack_jumped_paths(const ProjectiveHomotopy& h, std::vector<ProjectivePath>& paths, const HomotopyOpts& opts,
                          Budget* budget, bool endgame) {
  std::vector<size_t> met = paths_that_met(paths, opts);
  if (met.empty()) return;
  HomotopyOpts careful = opts;
  careful.dt_initial = opts.dt_initial / kRetrackStep;
  careful.corrector_tol = opts.corrector_tol / kRetrackTolerance;
  careful.max_tracker_steps = opts.max_tracker_steps * static_cast<uint64_t>(kRetrackStep);
  for (size_t i : met) {
    ProjectivePath& path = paths[i];
    path.stopped.clear();
    path.outcome = track_projective_path(h, path.start, careful, budget, &path.stopped, endgame);
  }
  keep_one_of_each_meeting(paths, paths_that_met(paths, opts), opts);
}

// The affine point of a point on the patch.
ComplexPoint dehomogenised(const ComplexPoint& z) {
  const size_t n = z.size() - 1;
  const Complex w = z[n];
  const double norm = w.re * w.re + w.im * w.im;
  const Complex inverse{w.re / norm, -w.im / norm};
  ComplexPoint x(n);
  for (size_t k = 0; k < n; ++k) x[k] = z[k] * inverse;
  return x;
}

void record_failure(TrackedRun& run, HomotopyError error, ComplexPoint stop, HomotopyStats& stats) {
  ++stats.failed;
  ++run.failed;
  if (!run.first_failure) run.first_failure = std::move(error);
  if (!stop.empty()) run.stops.push_back(std::move(stop));
}

TrackedRun projective_run(const std::vector<GbPoly>& system, uint64_t seed, bool endgame, const HomotopyOpts& opts,
                          Budget* budget, HomotopyStats& stats) {
  const std::vector<uint64_t> degrees = start_degrees(system);
  const CompiledSystem forms(homogenise(system), system.size() + 1);
  const ProjectiveHomotopy h(forms, degrees, homotopy_gamma(seed), random_patch(system.size() + 1, seed));
  std::vector<ProjectivePath> tracked;
  HomotopyOpts run_opts = opts;
  run_opts.gamma_angle_seed = seed;
  for_each_total_degree_point(degrees, [&](const ComplexPoint& roots) {
    ComplexPoint start = roots;
    start.push_back(Complex{1.0, 0.0});
    ProjectivePath path{h.on_patch(std::move(start)), ProjectiveEnd{}, ComplexPoint{}};
    path.outcome = track_projective_path(h, path.start, run_opts, budget, &path.stopped, endgame);
    tracked.push_back(std::move(path));
  });
  retrack_jumped_paths(h, tracked, run_opts, budget, endgame);
  TrackedRun run;
  for (ProjectivePath& path : tracked) {
    ++stats.paths;
    if (HomotopyError* error = std::get_if<HomotopyError>(&path.outcome)) {
      record_failure(run, std::move(*error), path.stopped.empty() ? ComplexPoint{} : dehomogenised(path.stopped), stats);
      continue;
    }
    ProjectiveEnd& end = std::get<ProjectiveEnd>(path.outcome);
    if (end.by_endgame) ++stats.ended_by_endgame;
    if (!is_finite_end(end)) {
      ++stats.at_infinity;
      ++run.at_infinity;
      continue;
    }
    ++stats.endpoints;
    run.ends.push_back(dehomogenised(end.point));
  }
  return run;
}

TrackedRun polyhedral_run(const std::vector<GbPoly>& system, uint64_t seed, const HomotopyOpts& opts, Budget* budget,
                          HomotopyStats& stats) {
  stats.polyhedral = true;
  TrackedRun run;
  PolyhedralLifting lifting;
  const std::vector<std::vector<Complex>> twists = polyhedral_twists(system, seed);
  for (const PolyhedralCell& cell : polyhedral_cells(system[0], system[1], twists, lifting)) {
    const PolyhedralHomotopy h(system, cell, lifting, twists);
    for (const ComplexPoint& start : binomial_start_points(cell)) {
      ++stats.paths;
      PathStop stop;
      PathOutcome outcome = track_path(h, start, opts, budget, &stop);
      if (ComplexPoint* end = std::get_if<ComplexPoint>(&outcome)) {
        ++stats.endpoints;
        run.ends.push_back(std::move(*end));
      } else {
        record_failure(run, std::move(std::get<HomotopyError>(outcome)), std::move(stop.x), stats);
      }
    }
  }
  return run;
}

}  // namespace

TrackedRun track_run(const std::vector<GbPoly>& system, StartSystem start, uint64_t seed, bool endgame,
                     const HomotopyOpts& opts, Budget* budget, HomotopyStats& stats) {
  if (start == StartSystem::Polyhedral) return polyhedral_run(system, seed, opts, budget, stats);
  return projective_run(system, seed, endgame, opts, budget, stats);
}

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

}  // namespace quorvane
