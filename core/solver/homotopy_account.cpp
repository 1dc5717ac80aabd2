#include "core/solver/homotopy_account.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/solver/smale_certify.hpp"

namespace quorvane {

namespace {

bool precedes(const CertifiedSolution& a, const CertifiedSolution& b) {
  for (size_t j = 0; j < a.coordinates.size() && j < b.coordinates.size(); ++j) {
    if (a.coordinates[j] == b.coordinates[j]) continue;
    return a.coordinates[j] < b.coordinates[j];  // false for a NaN: the pair keeps its order
  }
  return false;
}

// Whether the enclosures of a point meet the exact balls of a solution in
// every coordinate.
bool meets(const std::vector<ArbBall>& enclosures, const ExactRealSolution& e) {
  for (size_t k = 0; k < enclosures.size(); ++k) {
    if (enclosures[k].hi() < e.coordinates[k].lo() || e.coordinates[k].hi() < enclosures[k].lo()) {
      return false;
    }
  }
  return true;
}

// Whether a certified region holds the exact solution `at`: it holds one
// real root, which lies in that root's own balls, so when no other exact
// solution's balls meet the region, that root is `at`.
bool identifies(const std::vector<ArbBall>& enclosures, const std::vector<ExactRealSolution>& exact, size_t at) {
  for (size_t j = 0; j < exact.size(); ++j) {
    if (meets(enclosures, exact[j]) != (j == at)) return false;
  }
  return true;
}

}  // namespace

AfterRun judge_run(const SolutionCount* count, const SettledRun& settled, const ProvenRoots::RunTally& tally,
                  const ProvenRoots& proven) {
  const bool unproven = tally.unresolved > 0;
  if (count != nullptr) {
    if (proven.distinct() == count->with_multiplicity()) return AfterRun::Answer;
    return unproven ? AfterRun::Exact : AfterRun::Retry;
  }
  if (unproven) return AfterRun::Widen;
  return settled.lost == 0 && tally.duplicates == 0 ? AfterRun::Answer : AfterRun::Retry;
}

std::optional<std::vector<CertifiedSolution>> answer_from_quotient(const std::vector<ExactRealSolution>& exact,
                                                                   const PreparedSystem& prepared,
                                                                   const HomotopyOpts& opts, Budget* budget) {
  const uint32_t bits = region_bits(opts);
  std::vector<CertifiedSolution> out;
  for (size_t at = 0; at < exact.size(); ++at) {
    const ExactRealSolution& e = exact[at];
    std::vector<double> x;
    for (const ArbBall& c : e.coordinates) x.push_back(c.mid_f64());
    if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
      throw homotopy_past_double_range("a coordinate past 1.8e308 in magnitude");
    }
    CertifiedSolution s = certify_real_root(prepared, x, bits, budget);
    if (!s.smale_certified && e.multiplicity == 1) {
      std::vector<BigRat> centre;
      for (const ArbBall& c : e.coordinates) centre.push_back(c.mid().to_rational());
      CertifiedSolution there = certify_exact_point(prepared.balanced, centre, bits, budget);
      if (there.smale_certified) s = std::move(there);
    }
    if (s.smale_certified) {
      if (!identifies(s.enclosures, exact, at)) return std::nullopt;
    } else {
      s.enclosures.clear();
      for (size_t k = 0; k < x.size(); ++k) s.enclosures.push_back(widened_to(e.coordinates[k], x[k], bits));
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<CertifiedSolution> finished(std::vector<CertifiedSolution> solutions, const std::vector<GbPoly>& system,
                                        const HomotopyOpts& opts, Budget* budget) {
  for (CertifiedSolution& s : solutions) {
    for (size_t k = 0; k < s.coordinates.size() && k < s.enclosures.size(); ++k) {
      // A coordinate whose enclosure holds 0 comes to 0.0, not to the noise
      // Newton left there (4.4e-323, -1.9e-47), which would otherwise order
      // the solutions; the enclosure, which holds the root, stays.
      if (s.coordinates[k] != 0.0 && s.enclosures[k].contains_zero()) s.coordinates[k] = 0.0;
      if (opts.certify_prec_bits < s.enclosures[k].prec()) {
        s.enclosures[k] = ArbBall::from_endpoints(s.enclosures[k].lo(), s.enclosures[k].hi(), opts.certify_prec_bits);
      }
    }
    s.max_residual = exact_point_residual(system, s.coordinates, budget);
  }
  std::stable_sort(solutions.begin(), solutions.end(), precedes);
  return solutions;
}

}  // namespace quorvane
