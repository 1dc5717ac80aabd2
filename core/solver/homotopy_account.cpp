#include "core/solver/homotopy_account.hpp"

#include <algorithm>
#include <cmath>
#include <map>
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

// A certificate for the simple exact solution `at` near its nearest doubles
// x: certify_real_root there, else certify_exact_point at its balls'
// middles; kept only when its region identifies `at` (a proof of another
// solution, or of a region two solutions share, proves nothing of this one).
std::optional<CertifiedSolution> proof_of_solution(const std::vector<ExactRealSolution>& exact, size_t at,
                                                   const PreparedSystem& prepared, const std::vector<double>& x,
                                                   uint32_t bits, Budget* budget) {
  CertifiedSolution s = certify_real_root(prepared, x, bits, budget);
  if (s.smale_certified && identifies(s.enclosures, exact, at)) return s;
  std::vector<BigRat> centre;
  for (const ArbBall& c : exact[at].coordinates) centre.push_back(c.mid().to_rational());
  CertifiedSolution there = certify_exact_point(prepared.balanced, centre, bits, budget);
  if (there.smale_certified && identifies(there.enclosures, exact, at)) return there;
  return std::nullopt;
}

// The smallest ball of `bits` holding coordinate k of each solution listed.
ArbBall hull(const std::vector<ExactRealSolution>& exact, const std::vector<size_t>& listed, size_t k, uint32_t bits) {
  BigFloat lo = exact[listed.front()].coordinates[k].lo(), hi = exact[listed.front()].coordinates[k].hi();
  for (const size_t j : listed) {
    const ArbBall& b = exact[j].coordinates[k];
    if (b.lo() < lo) lo = b.lo();
    if (hi < b.hi()) hi = b.hi();
  }
  return ArbBall::from_endpoints(lo, hi, bits);
}

// The ball of `bits` over the common part of two balls that both hold one
// point.
ArbBall meet(const ArbBall& a, const ArbBall& b, uint32_t bits) {
  const BigFloat lo = a.lo() < b.lo() ? b.lo() : a.lo();
  const BigFloat hi = b.hi() < a.hi() ? b.hi() : a.hi();
  return ArbBall::from_endpoints(lo, hi, bits);
}

}  // namespace

bool RealShape::meet(const CertifiedSolution& a, const CertifiedSolution& b) {
  for (size_t c = 0; c < a.enclosures.size(); ++c) {
    if (!(a.enclosures[c].lo_f64() <= b.enclosures[c].hi_f64() && b.enclosures[c].lo_f64() <= a.enclosures[c].hi_f64())) {
      return false;
    }
  }
  return true;
}

bool NonrealShape::meet(const NonrealRoot& a, const NonrealRoot& b) {
  for (size_t c = 0; c < a.centre.size(); ++c) {
    if (!(modulus(a.centre[c] - b.centre[c]) <= (a.radius[c] + b.radius[c]) * (1 + 1e-12))) return false;
  }
  return true;
}

namespace {

// How far Newton in balls may move an end, as a share of its size (of 1
// below 1), for the root it reaches to count as the end's: the ends of
// height-1000 systems that alpha refused at doubles lie 10^-8 of their size
// from their roots.
constexpr double kPolishedReach = 1e-3;

// The widest enclosure about 0, as a share of the point's largest
// coordinate (of 1 below 1), whose coordinate is Newton's noise about a
// root at 0.
constexpr double kNoiseShare = 0x1p-26;

// An end is real when every coordinate's imaginary part is below this share
// of its size (of 1 below 1): the scaled variables make that relative to the
// solution's own scale.
constexpr double kRealShare = 1e-6;


bool is_real_end(const ComplexPoint& z) {
  return std::all_of(z.begin(), z.end(),
                     [](const Complex& c) { return std::fabs(c.im) < kRealShare * std::max(1.0, std::fabs(c.re)); });
}

// Whether the polydisc about z holds no real point: some coordinate's
// imaginary part passes its radius.
bool off_the_real_line(const ComplexPoint& z, double radius) {
  return std::any_of(z.begin(), z.end(), [&](const Complex& c) { return std::fabs(c.im) > radius * (1 + 1e-12); });
}

// Whether the certified real root lies inside the polydisc about z, in the
// scaled variables.
bool inside(const CertifiedSolution& s, const ScaledSystem& scaled, const ComplexPoint& z, double radius) {
  for (size_t k = 0; k < z.size(); ++k) {
    const double x = std::ldexp(s.coordinates[k], -static_cast<int>(scaled.scales[k]));
    const double reach = std::ldexp(s.enclosures[k].rad_f64(), -static_cast<int>(scaled.scales[k]));
    if (!(modulus(Complex{x - z[k].re, -z[k].im}) + reach <= radius * (1 - 1e-12))) return false;
  }
  return true;
}

// The real root that alpha certifies at the real part of the end z (after
// real Newton in the scaled variables), in the caller's variables.
std::optional<CertifiedSolution> real_certificate(const PreparedSystem& prepared, const CompiledSystem& compiled,
                                                  const ComplexPoint& z, const HomotopyOpts& opts, Budget* budget) {
  std::vector<double> real_part(z.size());
  for (size_t k = 0; k < z.size(); ++k) real_part[k] = z[k].re;
  charge(budget, compiled.cost());
  const std::optional<std::vector<double>> refined =
      newton_refine(compiled, real_part, opts.refine_tol, opts.max_newton_iters);
  std::vector<double> x = refined ? *refined : real_part;
  for (size_t k = 0; k < x.size(); ++k) x[k] = prepared.scaled.unscaled(x[k], k);
  if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  CertifiedSolution s = certify_real_root(prepared, x, region_bits(opts), budget);
  if (!s.smale_certified) return std::nullopt;
  return s;
}

// The polydisc of radius r about the end z of the scaled variables, in the
// caller's: each radius widened by a relative 2^-40 and the least
// subnormal's few units, more than the rounding of the centre's scaling.
NonrealRoot nonreal_root(const ScaledSystem& scaled, const ComplexPoint& z, double r) {
  NonrealRoot out;
  for (size_t k = 0; k < z.size(); ++k) {
    out.centre.push_back(Complex{scaled.unscaled(z[k].re, k), scaled.unscaled(z[k].im, k)});
    out.radius.push_back(scaled.unscaled(r, k) * (1 + 0x1p-40) + 0x1p-1070);
  }
  return out;
}

}  // namespace

template <class Region, class Shape>
void ProvenRoots::keep(KeptRegions<Region, Shape>& regions, std::vector<bool>& reached, Region r, RunTally& tally) {
  const std::vector<size_t> met = regions.meeting(r);
  if (met.empty()) {
    regions.add(std::move(r));
    reached.push_back(true);
    return;
  }
  bool again = false;
  for (const size_t i : met) again = again || reached[i];
  if (again) ++tally.duplicates;
  for (const size_t i : met) reached[i] = true;
}

void ProvenRoots::add_ends(const PreparedSystem& prepared, const std::vector<ComplexPoint>& ends,
                           const HomotopyOpts& opts, Budget* budget, RunTally& tally) {
  const CompiledSystem compiled(prepared.scaled.system);
  for (const ComplexPoint& z : ends) {
    if (is_real_end(z)) {
      if (std::optional<CertifiedSolution> s = real_certificate(prepared, compiled, z, opts, budget)) {
        keep(real_, real_reached_, std::move(*s), tally);
        continue;
      }
    }
    AlphaTest test = alpha_test(prepared.scaled.system, z, budget);
    ComplexPoint at = z;
    if (!test.certified()) {
      // Newton in balls where the doubles' evaluation stalled short of the
      // step alpha needs (a root whose coefficients cancel to far below
      // their size); a multiple root's stays unproven, and so does an end
      // that Newton carries off to some root far from it (no root's end).
      ComplexPoint polished = polish_in_balls(prepared.scaled.system, z, budget);
      const bool near = max_distance(polished, z) <= kPolishedReach * std::max(1.0, largest_modulus(z));
      AlphaTest there = near ? alpha_test(prepared.scaled.system, polished, budget) : AlphaTest{};
      if (there.certified()) {
        test = there;
        at = std::move(polished);
      }
    }
    if (!test.certified()) {
      ++tally.unresolved;
    } else if (off_the_real_line(at, test.radius)) {
      keep(nonreal_, nonreal_reached_, nonreal_root(prepared.scaled, at, test.radius), tally);
    } else if (std::optional<CertifiedSolution> s = real_certificate(prepared, compiled, at, opts, budget);
               s && inside(*s, prepared.scaled, at, test.radius)) {
      keep(real_, real_reached_, std::move(*s), tally);
    } else {
      ++tally.unresolved;
    }
  }
}

ProvenRoots::RunTally ProvenRoots::add(const PreparedSystem& prepared, const std::vector<ComplexPoint>& ends,
                                       const HomotopyOpts& opts, Budget* budget) {
  real_reached_.assign(real_.size(), false);
  nonreal_reached_.assign(nonreal_.size(), false);
  RunTally tally;
  add_ends(prepared, ends, opts, budget, tally);
  return tally;
}

ProvenRoots::RunTally ProvenRoots::add(const PreparedSystem& prepared, const SettledRun& settled,
                                       const HomotopyOpts& opts, Budget* budget) {
  RunTally tally = add(prepared, settled.simple, opts, budget);
  for (const EndCluster& c : settled.clusters) add_ends(prepared, c.members, opts, budget, tally);
  return tally;
}

AfterRun judge_run(const SolutionCount* count, const SettledRun& settled, const ProvenRoots::RunTally& tally,
                  const ProvenRoots& proven) {
  const bool unproven = tally.unresolved > 0;
  if (count != nullptr) {
    if (proven.distinct() == count->with_multiplicity()) return AfterRun::Answer;
    return unproven || settled.lost > 0 ? AfterRun::Exact : AfterRun::Retry;
  }
  if (unproven) return AfterRun::Widen;
  return settled.lost == 0 && tally.duplicates == 0 ? AfterRun::Answer : AfterRun::Retry;
}

std::vector<CertifiedSolution> answer_from_quotient(const std::vector<ExactRealSolution>& exact,
                                                   const PreparedSystem& prepared, const HomotopyOpts& opts,
                                                   Budget* budget) {
  const uint32_t bits = region_bits(opts);
  // The solutions at each point of doubles nearest them, in their order.
  std::map<std::vector<double>, std::vector<size_t>> at_point;
  std::vector<std::vector<double>> points;
  for (size_t at = 0; at < exact.size(); ++at) {
    std::vector<double> x;
    for (const ArbBall& c : exact[at].coordinates) x.push_back(c.mid_f64());
    if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
      throw homotopy_past_double_range("a coordinate past 1.8e308 in magnitude");
    }
    std::vector<size_t>& sharing = at_point[x];
    if (sharing.empty()) points.push_back(std::move(x));
    sharing.push_back(at);
  }
  std::vector<CertifiedSolution> out;
  for (std::vector<double>& x : points) {
    const std::vector<size_t>& sharing = at_point.at(x);
    const ExactRealSolution& e = exact[sharing.front()];
    std::optional<CertifiedSolution> proven;
    // Alpha proves only a simple root alone at its doubles: at a multiple
    // one Newton may walk to a neighbouring solution and certify that one.
    if (sharing.size() == 1 && e.multiplicity == 1) {
      proven = proof_of_solution(exact, sharing.front(), prepared, x, bits, budget);
    }
    CertifiedSolution s;
    if (proven) {
      // The region and the solution's exact balls both hold the root: the
      // enclosure is where they meet, as narrow as the exact balls however
      // wide the region is in a coordinate its scaling weighs lightly.
      s = std::move(*proven);
      for (size_t k = 0; k < x.size(); ++k) s.enclosures[k] = meet(s.enclosures[k], e.coordinates[k], bits);
    } else {
      s.enclosures.clear();
      for (size_t k = 0; k < x.size(); ++k) s.enclosures.push_back(hull(exact, sharing, k, bits));
    }
    // The doubles nearest the exact solution, whatever point the proof
    // started from; the enclosures, which hold the roots, are widened to them.
    for (size_t k = 0; k < x.size(); ++k) s.enclosures[k] = widened_to(s.enclosures[k], x[k], bits);
    s.coordinates = std::move(x);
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
      // the solutions; the enclosure, which holds the root, stays. Only
      // noise: an enclosure far wider than the point's rounding says
      // nothing of where in it the root lies (-15.1 within 10^25 of a
      // region), and the coordinate stays.
      if (s.coordinates[k] != 0.0 && s.enclosures[k].contains_zero() &&
          s.enclosures[k].rad_f64() <= kNoiseShare * std::max(1.0, largest_abs(s.coordinates))) {
        s.coordinates[k] = 0.0;
      }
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
