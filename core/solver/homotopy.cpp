#include "core/solver/homotopy.hpp"

#include <cmath>
#include <utility>

#include "core/solver/homotopy_account.hpp"
#include "core/solver/homotopy_certify.hpp"
#include "core/solver/homotopy_count.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "core/solver/homotopy_settle.hpp"
#include "core/solver/mixed_volume.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/smale_certify.hpp"
#include "core/solver/univariate_roots.hpp"

namespace quorvane {

namespace {

// Runs, each with its own γ, patch or twists, before the call gives up; the
// seed of each next run is the last one's plus the step (wrapping).
constexpr uint32_t kTrackingRuns = 3;
constexpr uint64_t kNextRunSeedStep = 0x9E3779B97F4A7C15ull;

// The hull of the exact intervals of roots [from, to) and of the double x:
// it holds every one of those roots and the point that stands for them.
ArbBall hull_of_roots(const std::vector<RealRootNear>& roots, size_t from, size_t to, double x, uint32_t bits) {
  const BigRat one_half(BigInt(int64_t{1}), BigInt(int64_t{2}));
  BigRat middle = roots[from].lo + roots[to - 1].hi, half = roots[to - 1].hi - roots[from].lo;
  middle *= one_half;
  half *= one_half;
  ArbBall exact = ArbBall::from_rational(middle, bits);
  exact.add_to_radius(half);
  return widened_to(exact, x, bits);
}

// Whether the alpha region `region` holds root `at` of the sorted roots: it
// holds one real root, which lies in some root's interval, so when it meets
// neither neighbour's interval that root is `at`'s.
bool region_is_root(const ArbBall& region, const std::vector<RealRootNear>& roots, size_t at) {
  if (at > 0 && !(roots[at - 1].hi < region.lo().to_rational())) return false;
  if (at + 1 < roots.size() && !(region.hi().to_rational() < roots[at + 1].lo)) return false;
  return true;
}

// One equation in one variable: its real roots isolated exactly, each with
// its multiplicity, so none is lost and none is made up. Each distinct root
// comes back once at its nearest double, and roots that share one double
// once at that double; every enclosure is the exact interval, widened to
// the double. A simple root that is alone at its double is certified when
// alpha holds at that double and its region is this root's; alpha is not
// asked where it cannot hold (a multiple root, a shared double).
// Absent where the isolation does not answer (the paths then solve it).
std::optional<std::vector<CertifiedSolution>> univariate_solutions(const std::vector<GbPoly>& system,
                                                                   const HomotopyOpts& opts, Budget* budget) {
  if (system.size() != 1) return std::nullopt;
  const std::optional<std::vector<RealRootNear>> roots = real_roots_as_doubles(system[0], budget);
  if (!roots) return std::nullopt;
  const std::vector<GbPoly> balanced = balanced_equations(system);
  const uint32_t bits = region_bits(opts);
  std::vector<CertifiedSolution> out;
  for (size_t i = 0, j = 0; i < roots->size(); i = j) {
    const double x = (*roots)[i].value;
    if (!std::isfinite(x)) throw homotopy_past_double_range(x < 0 ? "a root below -1.8e308" : "a root above 1.8e308");
    for (j = i + 1; j < roots->size() && (*roots)[j].value == x;) ++j;
    CertifiedSolution s;
    if (j == i + 1 && (*roots)[i].multiplicity == 1) {
      s = certify_solution(balanced, {x}, bits, budget);
      s.smale_certified = s.smale_certified && region_is_root(s.enclosures[0], *roots, i);
    }
    s.coordinates = {x};
    s.enclosures.clear();
    s.enclosures.push_back(hull_of_roots(*roots, i, j, x, bits));
    out.push_back(std::move(s));
  }
  return out;
}

// The answer of a counted system from its exact real solutions; absent when
// they are out of reach or one lies past the doubles.
std::optional<std::vector<CertifiedSolution>> exact_answer(const SolutionCount& count, const PreparedSystem& prepared,
                                                           const HomotopyOpts& opts, uint64_t most_work,
                                                           Budget* budget) {
  const std::optional<std::vector<ExactRealSolution>>& exact = count.real_solutions(budget, most_work);
  if (!exact) return std::nullopt;
  return answer_from_quotient(*exact, prepared, opts, budget);
}

// The state of one call across its runs.
struct Attempt {
  const std::vector<GbPoly>& system;
  PreparedSystem prepared;  // its scales those of the next run
  const HomotopyOpts& opts;
  Budget* budget;  // counts the runs' work
  uint64_t start;  // its count when the call began
  HomotopyStats& stats;
  std::optional<SolutionCount> count;
  ProvenRoots proven;
  uint64_t widened_with = 0;  // the largest wider allowance tried
  bool paths_lost = false;  // by a run before
  std::optional<HomotopyError> first_failure;
};

// What an exact step after the runs so far may cost (guarded_allowance)
// while another run may still stand in for it; after the last run only
// the usual allowance bounds it: a refusal costs the caller more than the
// wait.
uint64_t guarded(const Attempt& a, uint64_t usual, bool last) {
  return last ? usual : guarded_allowance(usual, a.budget->used() - a.start);
}

// The count again with the wider allowance, unless no more was tried
// before; whether it came.
bool widen_count(Attempt& a, bool last) {
  const uint64_t work = guarded(a, kWiderCountWork, last);
  if (a.count || work <= a.widened_with) return a.count.has_value();
  a.widened_with = work;
  a.count = SolutionCount::of(a.system, work, a.budget);
  return a.count.has_value();
}

// One run: tracked, settled, proven and judged; the answer when it gives one.
std::optional<std::vector<CertifiedSolution>> one_run(Attempt& a, StartSystem start, uint64_t seed) {
  const bool counted = a.count.has_value();
  TrackedRun run =
      track_run(a.prepared.scaled.system, start, seed, !counted || a.paths_lost, a.opts, a.budget, a.stats);
  if (!a.first_failure && run.first_failure) a.first_failure = run.first_failure;
  const std::optional<std::vector<int64_t>> moved =
      moved_scales(a.prepared.scaled, run.ends.empty() ? run.stops : run.ends);
  const CompiledSystem compiled(a.prepared.scaled.system);
  const SettledRun settled =
      settle_ends(compiled, std::move(run.ends), std::move(run.stops), run.failed, a.opts, a.budget);
  a.stats.ended_by_newton += settled.ended_by_newton;
  a.paths_lost = a.paths_lost || settled.lost > 0;
  const ProvenRoots::RunTally tally = a.proven.add(a.prepared, settled, a.opts, a.budget);
  a.stats.nonreal = a.proven.nonreal();
  a.stats.duplicates += tally.duplicates;
  a.stats.unresolved += tally.unresolved;
  const AfterRun next = judge_run(counted ? &*a.count : nullptr, settled, tally, a.proven);
  if (next == AfterRun::Answer) return std::move(a.proven).take_real();
  if (settled.lost > 0 && moved) a.prepared.scaled = ScaledSystem(a.system, *moved);
  if (next == AfterRun::Retry || (next == AfterRun::Widen && !widen_count(a, false))) return std::nullopt;
  if (a.count->none()) return std::vector<CertifiedSolution>{};
  std::optional<std::vector<CertifiedSolution>> exact =
      exact_answer(*a.count, a.prepared, a.opts, guarded(a, Budget::kUnlimited, false), a.budget);
  a.stats.exact = exact.has_value();
  return exact;
}

std::vector<CertifiedSolution> run_until_answered(Attempt& a) {
  const bool polyhedral_first = prefer_polyhedral_start(a.prepared.scaled.system);
  const bool total_degree = bezout_product(a.prepared.scaled.system) <= a.opts.max_bezout_paths;
  uint64_t seed = a.opts.gamma_angle_seed.value_or(kDefaultGammaSeed);
  for (uint32_t r = 0; r < kTrackingRuns; ++r, seed += kNextRunSeedStep) {
    const StartSystem start = r == 0 && polyhedral_first ? StartSystem::Polyhedral : StartSystem::TotalDegree;
    if (start == StartSystem::TotalDegree && !total_degree) break;
    if (std::optional<std::vector<CertifiedSolution>> answer = one_run(a, start, seed)) return std::move(*answer);
  }
  if (a.count || widen_count(a, true)) {
    if (a.count->none()) return {};
    if (std::optional<std::vector<CertifiedSolution>> exact =
            exact_answer(*a.count, a.prepared, a.opts, guarded(a, Budget::kUnlimited, true), a.budget)) {
      a.stats.exact = true;
      return std::move(*exact);
    }
  }
  if (a.first_failure) throw *a.first_failure;
  throw homotopy_path_failed(kReasonCorrector);
}

}  // namespace

std::vector<CertifiedSolution> solve_homotopy_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                                     Budget* budget, HomotopyStats* stats) {
  HomotopyStats local;
  HomotopyStats& counts = stats != nullptr ? *stats : local;
  check_path_budget(system, opts);
  if (std::optional<std::vector<CertifiedSolution>> roots = univariate_solutions(system, opts, budget)) {
    return finished(std::move(*roots), system, opts, budget);
  }
  const PreparedSystem prepared = prepare_system(system, opts, budget);
  if (prepared.no_solution) return {};
  Budget counting;  // where the caller gives none, the runs' work is still measured
  Budget* runs = budget_or_current(budget) != nullptr ? budget_or_current(budget) : &counting;
  Attempt attempt{system, prepared, opts, runs, runs->used(), counts, std::nullopt, ProvenRoots{}, 0, false,
                  std::nullopt};
  attempt.count = SolutionCount::of(system, count_allowance(bezout_product(prepared.scaled.system)), budget);
  if (attempt.count && attempt.count->none()) return {};
  return finished(run_until_answered(attempt), system, opts, budget);
}

std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                             Budget* budget, HomotopyStats* stats) {
  HomotopyStats local;
  check_path_budget(system, opts);
  const PreparedSystem prepared = prepare_system(system, opts, budget);
  if (prepared.no_solution) return {};
  const StartSystem start =
      prefer_polyhedral_start(prepared.scaled.system) ? StartSystem::Polyhedral : StartSystem::TotalDegree;
  TrackedRun run = track_run(prepared.scaled.system, start, opts.gamma_angle_seed.value_or(kDefaultGammaSeed), true,
                             opts, budget, stats != nullptr ? *stats : local);
  for (ComplexPoint& end : run.ends) {
    for (size_t k = 0; k < end.size(); ++k) {
      end[k] = Complex{prepared.scaled.unscaled(end[k].re, k), prepared.scaled.unscaled(end[k].im, k)};
    }
  }
  return std::move(run.ends);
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
