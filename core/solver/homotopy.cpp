#include "core/solver/homotopy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <tuple>
#include <utility>

#include "core/flint/mpoly.hpp"
#include "core/groebner/fglm.hpp"
#include "core/groebner/groebner_basis.hpp"
#include "core/groebner/reduce.hpp"
#include "core/ideal/ideal_error.hpp"
#include "core/ideal/ideal_ops.hpp"
#include "core/ideal/zero_dimensional.hpp"
#include "core/solver/generic_jacobian.hpp"
#include "core/solver/mixed_volume.hpp"
#include "core/solver/path_tracker.hpp"
#include "core/solver/poly_system.hpp"
#include "core/solver/polyhedral.hpp"
#include "core/solver/projective_homotopy.hpp"
#include "core/solver/smale_certify.hpp"
#include "core/solver/univariate_roots.hpp"

namespace quorvane {

namespace {

constexpr double kPi = 3.141592653589793;
// The weight of the pull of every scale towards 0, beside one unit per term.
constexpr double kScalePull = 1e-3;
// Newton steps towards a root of multiplicity m shrink by (m - 1)/m: polishing
// goes on while they shrink at least by this ratio (m up to 10).
constexpr double kPolishContraction = 0.9;
// A failed path whose size grew by this factor over its last decade or more
// of 1 − t is going to infinity: |x| ~ (1 − t)^(−1/m) grows by 10^(1/m) a
// decade (m up to about 50).
constexpr double kDivergingGrowth = 1.05;
// A path goes to infinity along a zero of the equations' parts of top
// degree: at its direction u (largest coordinate of modulus 1) each such
// part is within this fraction of the sum of its coefficients' moduli. The
// part is O(1 − t) + O(1/|x|) there, and of order 1 at the direction of a
// finite root, however far (x − 10^8 has no zero at infinity).
constexpr double kInfiniteDirection = 0.1;
// Newton ends a failed path only within this fraction of the path's size
// (of 1 below 1) from where it stopped: by a multiple root of multiplicity
// m the tracker stops about (1 − t)^(1/m) away, 10^-4 for m = 2.
constexpr double kNewtonEndReach = 0.1;
// Runs of all paths, each with its own γ, before a lost path fails the call
// (for each start system tried);
// the seed of each next run is the last one's plus the step (wrapping).
constexpr uint32_t kTrackingRuns = 3;
constexpr uint64_t kNextRunSeedStep = 0x9E3779B97F4A7C15ull;
// F against the size of its terms at the level of their rounding: a few
// units of the last place of a double.
constexpr double kRoundingLevel = 4 * 0x1p-52;
// Endpoints of one multiple root lie within eps^(1/m) of its size of each
// other: within this fraction for multiplicities up to about 8.
constexpr double kClusterReach = 1e-2;
// ... and Newton's step at one of them is at least this share of their
// distance.
constexpr double kClusterStepShare = 0.1;
// Systems with at most this many total-degree paths get the exact count of
// their finite solutions and the proof that they are finitely many (a
// Groebner basis of a small system: milliseconds).
constexpr uint64_t kExactCountPaths = 64;
// Newton steps into a multiple root from where a path stopped: halving
// steps from 10^-2 of its size reach the rounding of F within about 40.
constexpr uint64_t kClusterNewtonSteps = 64;
// Attempts at moved scales after the first, before a lost path fails the call.
constexpr uint32_t kRescaledAttempts = 2;
// The share of 1/γ within which an uncertified point counts as a certified
// simple root's own: alpha theory keeps the other roots about 0.02/γ away.
constexpr double kUniqueShare = 0.01;
// Scales beyond 2^±1000 would leave the double range on the way back.
constexpr double kMaxScaleExponent = 1000.0;
// Enclosures of at least a double's bits hold the point and the alpha
// radius exactly: duplicates are judged by those regions, not by balls
// that a small certify_prec_bits widened (1 and 1 + 5·10^-6 overlap at 16
// bits).
constexpr uint32_t kRegionPrecision = 53;

Complex root_of_unity(uint64_t k, uint64_t d) {
  const double theta = (static_cast<double>(k) + static_cast<double>(k)) / static_cast<double>(d) * kPi;
  return Complex{std::cos(theta), std::sin(theta)};
}

// The paths of one run: endpoints at t = 1 in tracking order, and where
// each failed path stopped with its failure; for a projective run the
// ends at infinity (on its patch) apart.
struct TrackedPaths {
  std::vector<ComplexPoint> endpoints;
  std::vector<std::pair<PathStop, HomotopyError>> failures;
  std::vector<size_t> run_starts;  // where each run's endpoints begin, when several runs' are kept
  std::vector<ComplexPoint> at_infinity;
  bool projective = false;
  // Per endpoint, when known: whether it settled as a simple root under
  // Newton with exact residuals.
  std::vector<bool> settled;
};

void record(PathOutcome outcome, PathStop stop, TrackedPaths& paths, HomotopyStats& stats) {
  ++stats.paths;
  if (ComplexPoint* end = std::get_if<ComplexPoint>(&outcome)) {
    ++stats.endpoints;
    paths.endpoints.push_back(std::move(*end));
  } else {
    ++stats.failed;
    paths.failures.emplace_back(std::move(stop), std::move(std::get<HomotopyError>(outcome)));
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

// 2^k as an exact rational.
BigRat power_of_two(int64_t k) {
  BigInt power(int64_t{1});
  power.mul_2exp(static_cast<uint64_t>(k < 0 ? -k : k));
  return k < 0 ? BigRat(BigInt(int64_t{1}), power) : BigRat(power);
}

// log2 |c| within a bit or two: all the scaling below needs.
double log2_size(const BigRat& c) { return c.numerator_log2_abs() - c.denominator_log2(); }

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
    out.push_back(GbPoly::scale(p, power_of_two(-largest)));
  }
  return out;
}

// The powers of two s_k of the change of variables x_k = 2^(s_k)·z_k that,
// with a power of two per equation, bring every term's coefficient as near 1
// as they can together: least squares on log2 |coefficient| (the system's
// own scale, found from its coefficients alone), with a small pull towards
// 0 so that directions the terms leave free (a homogeneous equation) stay
// unscaled. Tracking and refinement then see solutions of size about 1
// wherever the caller's lie (10^8, 10^-5): fixed tolerances measure the
// system, not its units.
std::vector<int64_t> variable_scales(const std::vector<GbPoly>& system, size_t n) {
  const size_t m = system.size(), unknowns = m + n;
  RealMatrix normal(unknowns, std::vector<double>(unknowns, 0.0));
  std::vector<double> rhs(unknowns, 0.0);
  std::vector<std::pair<size_t, double>> row;
  for (size_t i = 0; i < m; ++i) {
    const GbPoly& p = system[i];
    for (size_t t = 0; t < p.term_count(); ++t) {
      row.assign(1, {i, 1.0});
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < e.size() && k < n; ++k) {
        if (e[k] != 0) row.emplace_back(m + k, static_cast<double>(e[k]));
      }
      const double target = -log2_size(p.coefficient(t));
      for (const auto& [a, va] : row) {
        rhs[a] += va * target;
        for (const auto& [b, vb] : row) normal[a][b] += va * vb;
      }
    }
  }
  for (size_t a = 0; a < unknowns; ++a) normal[a][a] += kScalePull;
  std::vector<int64_t> scales(n, 0);
  const std::optional<std::vector<double>> u = solve_real_dense(std::move(normal), std::move(rhs));
  if (!u) return scales;
  for (size_t k = 0; k < n; ++k) {
    const double s = std::round((*u)[m + k]);
    scales[k] = std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, -kMaxScaleExponent, kMaxScaleExponent)) : 0;
  }
  return scales;
}

// The system in z with x_k = 2^(s_k)·z_k, exactly.
std::vector<GbPoly> scale_variables(const std::vector<GbPoly>& system, const std::vector<int64_t>& scales) {
  std::vector<GbPoly> out;
  out.reserve(system.size());
  for (const GbPoly& p : system) {
    const size_t n = p.n_vars();
    std::vector<uint32_t> exponents;
    std::vector<BigRat> coefficients;
    exponents.reserve(p.term_count() * n);
    coefficients.reserve(p.term_count());
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      int64_t shift = 0;
      for (size_t k = 0; k < n; ++k) {
        exponents.push_back(e[k]);
        if (k < scales.size()) shift += static_cast<int64_t>(e[k]) * scales[k];
      }
      coefficients.push_back(p.coefficient(t) * power_of_two(shift));
    }
    out.push_back(GbPoly::from_terms(n, std::move(exponents), std::move(coefficients)));
  }
  return out;
}

// The system as the tracker sees it: variables scaled, then equations.
struct ScaledSystem {
  std::vector<int64_t> scales;
  std::vector<GbPoly> system;

  explicit ScaledSystem(const std::vector<GbPoly>& target) {
    const std::vector<GbPoly> balanced = balanced_equations(target);
    scales = variable_scales(balanced, balanced.size());
    system = balanced_equations(scale_variables(balanced, scales));
  }
  // The system at the given scales.
  ScaledSystem(const std::vector<GbPoly>& target, std::vector<int64_t> given) : scales(std::move(given)) {
    system = balanced_equations(scale_variables(balanced_equations(target), scales));
  }
  // x_k = 2^(s_k)·z_k, exact in doubles short of overflow.
  double unscaled(double z, size_t k) const { return std::ldexp(z, static_cast<int>(scales[k])); }
};

// The largest |F_i(z)| against the size of F_i's terms at z (0 where F_i
// vanishes). Unlike the tracker's residual, which counts terms below 1 as
// 1, this measures the scaled system by its solutions far below 1 too.
double largest_relative(const std::vector<Complex>& values, const std::vector<double>& magnitude) {
  double worst = 0.0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = modulus(values[i]);
    if (v != 0.0 && !(v <= worst * magnitude[i])) worst = v / magnitude[i];
  }
  return worst;
}

double relative_residual(const CompiledSystem& f, const ComplexPoint& z) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  f.values(z, values, &magnitude);
  return largest_relative(values, magnitude);
}

// The Euclidean norm of x, scaled by its largest coordinate so that squares
// of 10^200 do not overflow; NaN when a coordinate is NaN.
double euclidean_norm(const std::vector<double>& x) {
  double largest = 0.0;
  for (const double v : x) {
    if (std::isnan(v)) return v;
    largest = std::max(largest, std::fabs(v));
  }
  if (largest == 0.0 || std::isinf(largest)) return largest;
  double squares = 0.0;
  for (const double v : x) squares += (v / largest) * (v / largest);
  return largest * std::sqrt(squares);
}

// Whether two solutions are one root. Both certified simple roots: each
// enclosure holds a root, so enclosures disjoint in some coordinate are two
// roots (6.2·10^-7 and 8.28·10^-6, whatever dedup_tol says), and
// overlapping ones are one. Otherwise every coordinate must be within
// dedup_tol of its own size, or of the unit of its scaled variable
// (x_k = 2^(s_k)·z_k) where that is larger: the real ends of a double root
// at 10^8 are over 1 apart and one, while (1, 10^8) and (1.001, 10^8 +
// 0.05) are two, and so are roots 10^-9 apart at 10^-7 (whose scaled unit
// is near 10^-7). Beside a certified root the reach is also that root's
// own (below). A NaN never makes one.
bool one_root(const CertifiedSolution& a, const CertifiedSolution& b, double dedup_tol,
              const std::vector<int64_t>& scales) {
  const size_t n = std::min(a.coordinates.size(), b.coordinates.size());
  if (a.smale_certified && b.smale_certified) {
    for (size_t k = 0; k < n && k < a.enclosures.size() && k < b.enclosures.size(); ++k) {
      const ArbBall& p = a.enclosures[k];
      const ArbBall& q = b.enclosures[k];
      if (!(p.lo_f64() <= q.hi_f64() && q.lo_f64() <= p.hi_f64())) return false;
    }
    return true;
  }
  std::vector<double> difference(n);
  for (size_t k = 0; k < n; ++k) {
    const double x = a.coordinates[k], y = b.coordinates[k];
    difference[k] = x - y;
    const double unit = k < scales.size() ? std::ldexp(1.0, static_cast<int>(scales[k])) : 1.0;
    if (!(std::fabs(x - y) < dedup_tol * std::max({std::fabs(x), std::fabs(y), unit}))) return false;
  }
  if (a.smale_certified != b.smale_certified) {
    // Beside a certified simple root c, every other root is at least about
    // 0.02/γ(c) away (γ(c) = α/β): an uncertified point is c's root only
    // within half of that (a simple root 10^-8 from a double root at 10^-7
    // stays apart from it).
    const CertifiedSolution& c = a.smale_certified ? a : b;
    const double beta = c.enclosures.empty() ? 0.0 : c.enclosures[0].rad_f64() / 2;
    if (beta > 0 && c.smale_alpha && *c.smale_alpha > 0) {
      return euclidean_norm(difference) < kUniqueShare * beta / *c.smale_alpha;
    }
  }
  return true;
}

// The widest enclosure of a certified solution (0 for one that is not).
double enclosure_width(const CertifiedSolution& s) {
  double width = 0.0;
  if (!s.smale_certified) return width;
  for (const ArbBall& b : s.enclosures) width = std::max(width, b.hi_f64() - b.lo_f64());
  return width;
}

// The distinct solutions so far, the first of each root, in the caller's
// variables, indexed by Euclidean norm: two points d apart have norms
// within d of each other, so only a window of norms can hold one root with
// a new point.
class DistinctSolutions {
 public:
  // `scales`: those of the scaled variables (their units floor the tolerance).
  DistinctSolutions(double dedup_tol, std::vector<int64_t> scales) : tol_(dedup_tol), scales_(std::move(scales)) {
    std::vector<double> units;
    for (int64_t s : scales_) units.push_back(std::ldexp(1.0, static_cast<int>(s)));
    unit_norm_ = euclidean_norm(units);
  }

  // Whether s is one root with a kept solution (one_root).
  bool seen(const CertifiedSolution& s) const { return match(s).has_value(); }
  // The kept solution s is one root with, by its place in solutions().
  std::optional<size_t> match(const CertifiedSolution& s) const {
    const double norm = euclidean_norm(s.coordinates);
    if (!std::isfinite(norm)) return std::nullopt;  // a NaN or infinite difference is never one root
    // Points each of whose coordinates is within dedup_tol of its size or
    // unit have norms within tol·(2·norm + ‖units‖)/(1 − tol); overlapping
    // enclosures put every coordinate within both widths. A margin covers
    // the rounding of norms.
    const double relative = tol_ < 1 ? tol_ * (2 * std::max(1.0, norm) + unit_norm_) / (1 - tol_)
                                       : std::numeric_limits<double>::infinity();
    const double certified =
        s.smale_certified ? std::sqrt(static_cast<double>(s.coordinates.size())) * (enclosure_width(s) + widest_) : 0.0;
    double reach = std::max({0.0, relative, certified});
    reach += 0x1p-30 * std::max(1.0, norm + reach);
    for (auto it = by_norm_.lower_bound(norm - reach); it != by_norm_.end() && it->first <= norm + reach; ++it) {
      if (one_root(kept_[it->second], s, tol_, scales_)) return it->second;
    }
    return std::nullopt;
  }
  void add(CertifiedSolution s) {
    const double norm = euclidean_norm(s.coordinates);
    if (std::isfinite(norm)) by_norm_.emplace(norm, kept_.size());
    widest_ = std::max(widest_, enclosure_width(s));
    kept_.push_back(std::move(s));
  }
  const std::vector<CertifiedSolution>& solutions() const { return kept_; }
  std::vector<CertifiedSolution> take() && { return std::move(kept_); }

 private:
  double tol_;
  std::vector<int64_t> scales_;
  double unit_norm_ = 0.0;  // of the scaled variables' units
  double widest_ = 0.0;     // of the certified kept solutions' enclosures
  std::vector<CertifiedSolution> kept_;
  std::multimap<double, size_t> by_norm_;
};

// Newton on F from a path's endpoint while its steps contract (quadratically
// by a simple root, by a fixed ratio by a multiple one); x becomes the point
// of the smallest scaled residual on the way, which is returned. The
// tracker's last corrector stops at a residual scaled by the size of the
// terms; near an ill-conditioned root (close roots, large coefficients) that
// leaves the endpoint 1e-5 or more off the root, enough for a real root to
// look complex. By a multiple root the residual may rise for a step or two
// (the other equations' curvature) while the steps still close in on it.
// With `converging`, writes whether the steps still contracted at the cap
// (F vanishing exactly on the way, as at a simple complex root, says
// nothing of the kind).
double polish_endpoint(const CompiledSystem& f, ComplexPoint& x, uint64_t cap, Budget* budget,
                       bool* converging = nullptr) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  ComplexMatrix jacobian;
  ComplexPoint y = x;
  f.values(y, values, &magnitude);
  double best = largest_scaled_modulus(values, magnitude);
  double last_length = std::numeric_limits<double>::infinity();
  if (converging != nullptr) *converging = false;
  for (uint64_t k = 0; k < cap && best > 0; ++k) {
    if (converging != nullptr) *converging = false;
    charge(budget, f.cost());
    f.jacobian(y, jacobian);
    for (Complex& v : values) v = -v;
    equilibrate_rows(jacobian, values);
    const std::optional<std::vector<Complex>> delta = solve_complex_dense(std::move(jacobian), values);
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
    if (converging != nullptr) *converging = best > 0;
  }
  return best;
}

ComplexPoint real_complex_point(const std::vector<double>& x) {
  ComplexPoint z(x.size());
  for (size_t k = 0; k < x.size(); ++k) z[k] = Complex{x[k], 0.0};
  return z;
}

// relative_residual with the size of each term taken with every coordinate
// at least the rounding of the point's size (of 1, the scaled system's unit,
// below 1). A zero coordinate of a root comes as rounding noise (1e-24 for
// 0 beside 1.1): where every term of an equation holds it (3·x·y + y² at
// y = 0), F against its terms at the point alone is 1 whatever the noise,
// and a simple root would read as none.
// With `floor`, each coordinate is counted at least at that share of the
// point's size instead.
double root_residual(const CompiledSystem& f, const ComplexPoint& z, double floor = kRoundingLevel) {
  double size = 1.0;
  for (const Complex& v : z) size = std::max(size, modulus(v));
  ComplexPoint floored(z.size());
  for (size_t k = 0; k < z.size(); ++k) floored[k] = Complex{std::max(modulus(z[k]), floor * size), 0.0};
  std::vector<Complex> values, unused;
  std::vector<double> magnitude;
  f.values(z, values);
  f.values(floored, unused, &magnitude);
  return largest_relative(values, magnitude);
}

double rounding_residual(const CompiledSystem& f, const std::vector<double>& z) {
  return root_residual(f, real_complex_point(z));
}

double distance(const ComplexPoint& a, const ComplexPoint& b) {
  double d = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) d = std::max(d, modulus(Complex{a[k].re - b[k].re, a[k].im - b[k].im}));
  return d;
}

// Newton's step on F at x (rows equilibrated); absent where the Jacobian
// is singular.
std::optional<std::vector<Complex>> newton_step(const CompiledSystem& f, const ComplexPoint& x) {
  std::vector<Complex> values;
  f.values(x, values);
  for (Complex& v : values) v = -v;
  ComplexMatrix jacobian;
  f.jacobian(x, jacobian);
  equilibrate_rows(jacobian, values);
  return solve_complex_dense(std::move(jacobian), std::move(values));
}

// The length of Newton's step on F at x (the largest coordinate's); infinite
// where the Jacobian is singular.
double newton_step_length(const CompiledSystem& f, const ComplexPoint& x) {
  const std::optional<std::vector<Complex>> delta = newton_step(f, x);
  return delta ? largest_modulus(*delta) : std::numeric_limits<double>::infinity();
}

// Newton on F from x while each step is below kPolishContraction of the one
// before (at most `cap` steps); x becomes the last point reached.
void newton_while_contracting(const CompiledSystem& f, ComplexPoint& x, uint64_t cap, Budget* budget) {
  double last = std::numeric_limits<double>::infinity();
  for (uint64_t k = 0; k < cap; ++k) {
    charge(budget, f.cost());
    const std::optional<std::vector<Complex>> delta = newton_step(f, x);
    if (!delta) return;
    const double length = largest_modulus(*delta);
    if (!(length <= kPolishContraction * last) || length == 0) return;
    last = length;
    for (size_t i = 0; i < x.size(); ++i) x[i] = x[i] + (*delta)[i];
  }
}

// A coordinate of a polished endpoint is real when its imaginary part is
// below 1e-6 of its size (of 1 for a coordinate below 1): the coordinates
// are scaled, so that is relative to the solution's own scale.
std::optional<std::vector<double>> real_point(const ComplexPoint& end) {
  std::vector<double> x;
  x.reserve(end.size());
  for (const Complex& c : end) {
    if (!(std::fabs(c.im) < 1e-6 * std::max(1.0, std::fabs(c.re)))) return std::nullopt;
    x.push_back(c.re);
  }
  return x;
}

// Every coordinate's imaginary part within 10^-3 of its size (of 1 below
// 1): an end that may stand for a real root the tracker left off the line.
bool near_real(const ComplexPoint& end) {
  return std::all_of(end.begin(), end.end(),
                     [](const Complex& c) { return std::fabs(c.im) < 1e-3 * std::max(1.0, std::fabs(c.re)); });
}

// Whether F stays at the level of its rounding along the segment from a to b.
bool flat_between(const CompiledSystem& f, const ComplexPoint& a, const ComplexPoint& b) {
  ComplexPoint between(a.size());
  for (const double s : {0.25, 0.5, 0.75}) {
    for (size_t j = 0; j < a.size(); ++j) {
      between[j] = Complex{a[j].re + s * (b[j].re - a[j].re), a[j].im + s * (b[j].im - a[j].im)};
    }
    if (!(relative_residual(f, between) <= kRoundingLevel)) return false;
  }
  return true;
}

// The endpoints, each polished, with those that met one multiple root
// replaced by their mean. The m paths to a root of multiplicity m end
// around it about eps^(1/m) of its size apart or more (hundreds apart, some
// off the real line, by a triple root at 10^8), where F is rounding alone;
// one multiple root is one point. Each comes with whether Newton still
// closed in on it and whether it stands for several endpoints.
struct ClusterEnd {
  ComplexPoint point;
  bool converging = false;
  bool multiple = false;
  // The polished endpoints it stands for, when multiple, with their places
  // in the list of endpoints.
  std::vector<std::pair<size_t, ComplexPoint>> members;
  size_t first = 0;  // the place of its first endpoint
};

std::vector<ClusterEnd> root_clusters(const CompiledSystem& f, std::vector<ComplexPoint> ends,
                                                         const HomotopyOpts& opts, Budget* budget,
                                                         const std::vector<bool>& settled) {
  struct Cluster {
    ComplexPoint first, sum;
    size_t count = 0;
    bool converging = false;
    double step = 0.0;  // Newton's step at `first`
    size_t index = 0;   // the place of `first` among the endpoints
  };
  std::vector<Cluster> clusters;
  std::multimap<double, size_t> by_first;  // the first coordinate's real part of each cluster's first point
  std::vector<size_t> home_of;
  home_of.reserve(ends.size());
  for (ComplexPoint& end : ends) {
    bool converging = false;
    // An end settled under Newton with exact residuals is its root to the
    // last place; Newton in doubles would only move it off.
    const size_t place = home_of.size();
    if (place >= settled.size() || !settled[place]) polish_endpoint(f, end, opts.max_newton_iters, budget, &converging);
    const double step = newton_step_length(f, end);
    const double size = std::max(1.0, largest_modulus(end));
    const double reach = kClusterReach * size;
    std::optional<size_t> home;
    // A real endpoint stands alone: two simple roots 0.6 apart by 2.7·10^8
    // are as flat between them as one double root, and joining them would
    // drop one. Only endpoints that would be dropped as non-real are joined.
    const bool joins = !real_point(end);
    if (joins && !end.empty() && std::isfinite(end[0].re)) {
      for (auto it = by_first.lower_bound(end[0].re - reach); it != by_first.end() && it->first <= end[0].re + reach;
           ++it) {
        const Cluster& c = clusters[it->second];
        // Newton still moves a point of a multiple root's cluster by about
        // its distance to the root; two simple roots as close (0.03 apart by
        // 10^6) it leaves where they are.
        const double apart = distance(c.first, end);
        if (apart <= reach && !(std::max(step, c.step) < kClusterStepShare * apart) && flat_between(f, c.first, end)) {
          home = it->second;
          break;
        }
      }
    }
    if (!home) {
      home = clusters.size();
      clusters.push_back(Cluster{end, ComplexPoint(end.size(), Complex{0.0, 0.0}), 0, false, step, home_of.size()});
      if (joins && !end.empty() && std::isfinite(end[0].re)) by_first.emplace(end[0].re, *home);
    }
    home_of.push_back(*home);
    Cluster& c = clusters[*home];
    for (size_t j = 0; j < end.size(); ++j) c.sum[j] = c.sum[j] + end[j];
    ++c.count;
    c.converging = c.converging || converging;
  }
  std::vector<ClusterEnd> out;
  out.reserve(clusters.size());
  for (Cluster& c : clusters) {
    if (c.count == 1) {
      out.push_back(ClusterEnd{std::move(c.first), c.converging, false, {}, c.index});
      continue;
    }
    const double share = 1.0 / static_cast<double>(c.count);
    for (Complex& v : c.sum) v = Complex{v.re * share, v.im * share};
    out.push_back(ClusterEnd{std::move(c.sum), true, true, {}, c.index});
  }
  for (size_t i = 0; i < ends.size(); ++i) {
    if (out[home_of[i]].multiple) out[home_of[i]].members.emplace_back(i, std::move(ends[i]));
  }
  return out;
}

// Whether the Jacobian of F is singular at x (exactly, as the dense solver sees it).
bool singular_root(const CompiledSystem& f, const ComplexPoint& x) {
  ComplexMatrix jacobian;
  f.jacobian(x, jacobian);
  return !solve_complex_dense(std::move(jacobian), std::vector<Complex>(x.size(), Complex{1.0, 0.0}));
}

// Whether the direction of x is near a common zero of the system's parts of
// top degree, where alone a path can go to infinity.
bool towards_infinity(const std::vector<GbPoly>& system, const ComplexPoint& x) {
  const double size = largest_modulus(x);
  if (!(size > 0) || !std::isfinite(size)) return false;
  ComplexPoint u(x.size());
  for (size_t k = 0; k < x.size(); ++k) u[k] = Complex{x[k].re / size, x[k].im / size};
  for (const GbPoly& p : system) {
    // A constant counts as degree 1, as in the start system: its part of
    // degree 1 is 0, and all of infinity solves it.
    const uint64_t top = std::max<uint64_t>(gbpoly_total_degree(p), 1);
    Complex value{0.0, 0.0};
    double coefficients = 0.0;
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      uint64_t degree = 0;
      for (size_t k = 0; k < e.size(); ++k) degree += e[k];
      if (degree != top) continue;
      Complex term{coefficient_f64(p.coefficient(t)), 0.0};
      coefficients += std::fabs(term.re);
      for (size_t k = 0; k < e.size() && k < u.size(); ++k) {
        for (uint32_t j = 0; j < e[k]; ++j) term = term * u[k];
      }
      value = value + term;
    }
    if (!(modulus(value) <= kInfiniteDirection * coefficients)) return false;
  }
  return true;
}

// Whether the equations' parts of top degree have a common zero other than
// 0 (exactly), the only directions in which a path can go to infinity: the
// homotopies keep each equation's support, so a path growing without bound
// ends, divided by its size, at such a zero. Without one, every path ends
// at a finite root however it looked when it stopped (growing towards a line
// intersection at 2·10^9 that nearly lies along a zero of one part). A
// constant equation's part of degree 1 is 0, which all of infinity solves.
bool has_zeros_at_infinity(const std::vector<GbPoly>& system, Budget* budget) {
  std::vector<GbPoly> tops;
  tops.reserve(system.size());
  for (const GbPoly& p : system) {
    const uint64_t top = gbpoly_total_degree(p);
    if (top == 0) return true;
    std::vector<uint32_t> exponents;
    std::vector<BigRat> coefficients;
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      uint64_t degree = 0;
      for (size_t k = 0; k < e.size(); ++k) degree += e[k];
      if (degree != top) continue;
      exponents.insert(exponents.end(), e.begin(), e.end());
      coefficients.push_back(p.coefficient(t));
    }
    tops.push_back(GbPoly::from_terms(p.n_vars(), std::move(exponents), std::move(coefficients)));
  }
  const std::vector<GbPoly> basis = GroebnerBasis::compute(tops, MonomialOrder::Grevlex, nullptr, budget).generators;
  return !is_zero_dimensional(basis, system.size());
}

// The work for each solution (counted with its multiplicity) within which
// the distinct count is formed (distinct_solution_count: the quotient's
// multiplication matrices, their characteristic polynomials over Q, then
// ranks modulo a prime). Squares of eight lines (64 solutions, entries of
// 2500 bits) need about 2·10^8 in all, six seconds; past the allowance the
// count is unknown, and a run with clusters does not answer.
constexpr uint64_t kDistinctWorkPerSolution = 10'000'000;
// The variables up to which the simple solutions are counted (the
// Jacobian's determinant by minors).
constexpr size_t kSimpleCountVariables = 4;

// The finite solutions of a small system: how many with their
// multiplicities (the dimension of the quotient by its ideal), and how many
// distinct (formed only when asked: it can cost far more than the basis).
class FiniteCount {
 public:
  FiniteCount(size_t with_multiplicity, std::vector<GbPoly> basis, size_t n)
      : with_multiplicity(with_multiplicity), basis_(std::move(basis)), n_(n) {}
  size_t with_multiplicity;
  // The mean of the finite solutions with their multiplicities (complex
  // ones in conjugate pairs, so it is real): of each variable the trace of
  // multiplication by it on the quotient, over the quotient's dimension.
  // Absent for no solution or past the normal set's caps.
  std::optional<std::vector<BigRat>> centroid(Budget* budget) const {
    const std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(basis_, n_);
    if (!standard || standard->empty()) return std::nullopt;
    std::vector<BigRat> out(n_);
    const BigRat one(BigInt(int64_t{1}));
    for (size_t k = 0; k < n_; ++k) {
      for (const std::vector<uint32_t>& m : *standard) {
        std::vector<uint32_t> times = m;
        ++times[k];
        const GbPoly reduced = normal_form(GbPoly::monomial(times, one), basis_, MonomialOrder::Grevlex, budget);
        if (const BigRat* c = reduced.coefficient_of(m)) out[k] += *c;
      }
      out[k] /= BigRat(BigInt(static_cast<int64_t>(standard->size())));
    }
    return out;
  }
  // Absent when not shown within kDistinctWorkPerSolution for each
  // solution counted with its multiplicity.
  std::optional<size_t> distinct(Budget* budget) const {
    if (!distinct_) {
      distinct_.emplace();
      const uint64_t limit = std::max<uint64_t>(with_multiplicity, 1) * kDistinctWorkPerSolution;
      Budget* caller = budget_or_current(budget);
      Budget work = caller != nullptr ? caller->with_work_limit(limit) : Budget(limit);
      try {
        *distinct_ = distinct_solution_count(basis_, n_, &work);
      } catch (const LimitExceeded&) {
        // Out of reach: unknown too, and a run with clusters answers not.
      }
    }
    return *distinct_;
  }
  // At most the number of simple solutions, proven (the weighted trace
  // form's rank with the Jacobian's determinant for weight); 0 when not
  // formed within kDistinctWorkPerSolution for each solution counted with
  // its multiplicity, or past kSimpleCountVariables.
  size_t simple_at_least(const std::vector<GbPoly>& system, Budget* budget) const {
    if (n_ == 0 || n_ > kSimpleCountVariables || system.size() != n_) return 0;
    const uint64_t limit = std::max<uint64_t>(with_multiplicity, 1) * kDistinctWorkPerSolution;
    Budget* caller = budget_or_current(budget);
    Budget work = caller != nullptr ? caller->with_work_limit(limit) : Budget(limit);
    try {
      std::vector<std::vector<GbPoly>> jacobian(n_);
      for (size_t i = 0; i < n_; ++i) {
        for (size_t k = 0; k < n_; ++k) jacobian[i].push_back(gbpoly_partial(system[i], k));
      }
      return solutions_off_at_least(basis_, n_, determinant(jacobian, &work), &work);
    } catch (const LimitExceeded&) {
      return 0;
    }
  }

 private:
  // By the first row's minors: systems of at most kSimpleCountVariables.
  static GbPoly determinant(const std::vector<std::vector<GbPoly>>& m, Budget* budget) {
    const size_t n = m.size();
    if (n == 1) return m[0][0];
    GbPoly out(m[0][0].n_vars());
    for (size_t c = 0; c < n; ++c) {
      if (m[0][c].is_zero()) continue;
      std::vector<std::vector<GbPoly>> minor(n - 1);
      for (size_t r = 1; r < n; ++r) {
        for (size_t k = 0; k < n; ++k) {
          if (k != c) minor[r - 1].push_back(m[r][k]);
        }
      }
      charge(budget, m[0][c].term_count() + 1);
      const GbPoly term = GbPoly::mul(m[0][c], determinant(minor, budget));
      out = c % 2 == 0 ? GbPoly::add(out, term) : GbPoly::sub(out, term);
    }
    return out;
  }

  std::vector<GbPoly> basis_;
  size_t n_;
  mutable std::optional<std::optional<size_t>> distinct_;
};

// What the exact Grevlex basis says of a system: no solution at all (1 in
// its ideal), or how many its finite solutions are (absent past the normal
// set's caps). Solutions that are not finitely many (a curve of them,
// reduced or not: x = 3 for [(x − 3)², (x − 3)·(y + 3)]) are refused: the
// paths that meet such a set end anywhere on it, mostly off the real line,
// so neither their points nor the empty list would tell the truth.
struct ExactShape {
  bool no_solution = false;
  std::optional<FiniteCount> count;
};

ExactShape exact_shape(const std::vector<GbPoly>& system, Budget* budget) {
  std::vector<GbPoly> basis = GroebnerBasis::compute(system, MonomialOrder::Grevlex, nullptr, budget).generators;
  const size_t n = system.empty() ? 0 : system.front().n_vars();
  if (is_unit_ideal(basis)) return ExactShape{true, FiniteCount(0, {}, n)};
  if (!is_zero_dimensional(basis, n)) throw homotopy_positive_dimensional();
  ExactShape out;
  const std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(basis, n);
  if (standard) out.count.emplace(standard->size(), std::move(basis), n);
  return out;
}

// The work per total-degree path within which a larger system's Grevlex
// basis is formed for its exact count: about a quarter of what tracking a
// path to a regular root costs, so that a basis out of reach costs the call
// little (katsura-7's needs 2.3·10^5 a path, cyclic-6's 5.4·10^3).
constexpr uint64_t kCountWorkPerPath = 10'000;
// ... and at least this much whatever the paths (a few hundredths of a
// second): a 100-path system of planes with a common line has its basis
// within 1.1·10^6.
constexpr uint64_t kCountWorkFloor = 4'000'000;
// The allowance of the basis that decides whether points a run could not
// certify lie on a curve (about two seconds; the products of planes through
// a line that need it come within 2·10^7).
constexpr uint64_t kCurveCheckWork = 100'000'000;

// The exact count of a larger system's finite solutions, when its Grevlex
// basis comes within kCountWorkPerPath for each of `paths` (at least
// kCountWorkFloor) and shows them finitely many (or none); absent when it
// does not come. A basis that comes and shows them not finitely many
// refuses the call: the paths that meet a curve end anywhere on it (80 to
// 116 points for three products of planes through one line).
std::optional<FiniteCount> bounded_finite_count(const std::vector<GbPoly>& system, uint64_t paths, Budget* budget,
                                                uint64_t floor = kCountWorkFloor) {
  const uint64_t limit =
      std::max(floor, paths > UINT64_MAX / kCountWorkPerPath ? UINT64_MAX : paths * kCountWorkPerPath);
  Budget* caller = budget_or_current(budget);
  Budget work = caller != nullptr ? caller->with_work_limit(limit) : Budget(limit);
  const size_t n = system.empty() ? 0 : system.front().n_vars();
  try {
    std::vector<GbPoly> basis = GroebnerBasis::compute(system, MonomialOrder::Grevlex, nullptr, &work).generators;
    if (is_unit_ideal(basis)) return FiniteCount(0, {}, n);
    if (!is_zero_dimensional(basis, n)) throw homotopy_positive_dimensional();
    const std::optional<std::vector<std::vector<uint32_t>>> standard = normal_set(basis, n);
    if (!standard) return std::nullopt;
    return FiniteCount(standard->size(), std::move(basis), n);
  } catch (const LimitExceeded&) {
    return std::nullopt;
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

namespace {

// p times the least common multiple of its denominators, over FLINT.
FlintMpoly integer_multiple(const GbPoly& p, const MpolyCtxRef& ctx) {
  BigInt common(int64_t{1});
  for (size_t t = 0; t < p.term_count(); ++t) common = BigInt::lcm(common, p.coefficient(t).denominator());
  FlintMpoly out(ctx);
  std::vector<uint64_t> e(p.n_vars());
  for (size_t t = 0; t < p.term_count(); ++t) {
    const BigRat& c = p.coefficient(t);
    const ExponentView view = p.exponents(t);
    for (size_t k = 0; k < e.size(); ++k) e[k] = view[k];
    out.push_term(BigInt::divexact(common, c.denominator()) * c.numerator(), e.data());
  }
  out.finish_terms();
  return out;
}

// Equations that share a factor h of positive degree vanish together on
// all of h = 0, a hypersurface of solutions (two products of lines that
// both hold x + 3): its paths end anywhere on it, so the call is refused
// before any is tracked. Exact, and cheap beside one path for equations of
// degree up to kCommonFactorDegree; past it (x^(2^31 − 1)·y + 1, whose
// start points are past memory anyway) the gcd's dense work is not spent.
constexpr uint64_t kCommonFactorDegree = 256;

void refuse_common_factor(const std::vector<GbPoly>& system) {
  if (system.size() < 2 || system.front().n_vars() == 0) return;
  for (const GbPoly& p : system) {
    if (gbpoly_total_degree(p) > kCommonFactorDegree) return;
  }
  const MpolyCtxRef ctx = FlintMpolyCtx::create(system.front().n_vars());
  std::optional<FlintMpoly> common;
  for (const GbPoly& p : system) {
    if (p.is_zero()) continue;  // a zero equation is the dependent equations' refusal
    FlintMpoly q = integer_multiple(p, ctx);
    if (!common) {
      common = std::move(q);
    } else {
      common = FlintMpoly::gcd(*common, q);
      if (!common) return;  // FLINT declined: the other checks decide
    }
    if (common->total_degree() == 0) return;
  }
  if (common && common->total_degree() > 0) throw homotopy_positive_dimensional();
}

// Dependent equations ([x·y, x·y], a zero equation) have no isolated
// solution: every path would end on a curve of them, at a point that means
// nothing, so they are refused (the Jacobian is singular everywhere) unless
// they have no solution at all ([x·y − 1, x·y − 2]: 1 is in their ideal),
// which is the empty answer. A nonzero constant equation leaves no solution
// at all either, which its paths give. Returns whether the system has no
// solution.
bool refuse_dependent_equations(const std::vector<GbPoly>& system, const HomotopyOpts& opts, Budget* budget) {
  const bool no_solution = std::any_of(system.begin(), system.end(), [](const GbPoly& p) {
    return !p.is_zero() && gbpoly_total_degree(p) == 0;
  });
  if (no_solution || !jacobian_singular_everywhere(system, system.size(),
                                                   opts.gamma_angle_seed.value_or(kDefaultGammaSeed))) {
    return false;
  }
  if (exact_shape(system, budget).no_solution) return true;
  throw homotopy_positive_dimensional();
}

// A projective end is finite when its homogenising coordinate is this many
// times its own accuracy (the last Newton step or the reach of rounding, or
// the endgame's agreement) and this share of the point: a root at 10^12 in
// the scaled variables is, a point at infinity that rounding leaves 10^-11
// off the line w = 0 is not.
constexpr double kFiniteMargin = 1e3;
constexpr double kFiniteFloor = 1e-14;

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

// Two paths stand at one point at t = 1 − s_E when they are this share of
// its size apart, or a hundred times the corrector's tolerance (which is
// how well a path is held to it): for a generic γ the homotopy's solutions
// there are regular and distinct.
constexpr double kSamePathPoint = 1e-8;
// A retrack after a jump: steps in t this many times shorter, the corrector
// this many times stricter.
constexpr double kRetrackStep = 16;
constexpr double kRetrackTolerance = 100;

// How near two paths' points at t = 1 − s_E are one point, against its size.
double same_point_share(const HomotopyOpts& opts) {
  return std::max(kSamePathPoint, kRetrackTolerance * opts.corrector_tol);
}

// The paths whose ends share their point at t = 1 − s_E with another's.
std::vector<size_t> paths_that_met(const std::vector<ProjectivePath>& paths, const HomotopyOpts& opts) {
  std::multimap<double, size_t> by_first;
  std::vector<bool> met(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    const ProjectiveEnd* end = std::get_if<ProjectiveEnd>(&paths[i].outcome);
    if (end == nullptr || end->zone_entry.empty()) continue;
    const ComplexPoint& z = end->zone_entry;
    const double reach = same_point_share(opts) * largest_modulus(z);
    if (!std::isfinite(z[0].re)) continue;
    for (auto it = by_first.lower_bound(z[0].re - reach); it != by_first.end() && it->first <= z[0].re + reach;
         ++it) {
      const ComplexPoint& other = std::get<ProjectiveEnd>(paths[it->second].outcome).zone_entry;
      if (distance(other, z) <= reach) met[i] = met[it->second] = true;
    }
    by_first.emplace(z[0].re, i);
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < met.size(); ++i) {
    if (met[i]) out.push_back(i);
  }
  return out;
}

// A path that jumped onto another's leaves the root it was heading for
// unreached, with no end dropped: paths that met are tracked again with
// shorter steps and a stricter corrector, and those that still meet stand
// as failed (one path was lost), which the runs that follow answer for.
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
  // Of the paths that still share a point, one keeps its end.
  met = paths_that_met(paths, opts);
  std::multimap<double, size_t> kept;
  for (size_t i : met) {
    ProjectivePath& path = paths[i];
    const ProjectiveEnd& end = std::get<ProjectiveEnd>(path.outcome);
    const ComplexPoint& z = end.zone_entry;
    const double reach = same_point_share(opts) * largest_modulus(z);
    bool taken = false;
    for (auto it = kept.lower_bound(z[0].re - reach); it != kept.end() && it->first <= z[0].re + reach; ++it) {
      taken = taken || distance(std::get<ProjectiveEnd>(paths[it->second].outcome).zone_entry, z) <= reach;
    }
    if (!taken) {
      kept.emplace(z[0].re, i);
      continue;
    }
    path.stopped = end.point;
    path.outcome = homotopy_path_failed(kReasonCorrector);
  }
}

// The affine point of a point on the patch (infinite or NaN coordinates
// where w is 0).
ComplexPoint dehomogenised(const ComplexPoint& z) {
  if (z.empty()) return z;
  const size_t n = z.size() - 1;
  const Complex w = z[n];
  const double norm = w.re * w.re + w.im * w.im;
  const Complex inverse{w.re / norm, -w.im / norm};
  ComplexPoint x(n);
  for (size_t k = 0; k < n; ++k) x[k] = z[k] * inverse;
  return x;
}

// The endpoints of every path of `system`'s start system, in its own
// coordinates (the system as ScaledSystem leaves it).
// With `total_degree`, the total-degree start even where the polyhedral one
// would be preferred.
// With `endgame` false, a projective run's paths that do not end regular
// are failures (track_projective_path).
TrackedPaths track_every_path(const std::vector<GbPoly>& system, const HomotopyOpts& opts, Budget* budget,
                              HomotopyStats& counts, bool total_degree = false, bool endgame = true) {
  std::vector<uint64_t> degrees;
  uint64_t bezout = 1;
  for (const GbPoly& f : system) {
    const uint64_t d = std::max<uint64_t>(gbpoly_total_degree(f), 1);
    degrees.push_back(d);
    if (bezout > UINT64_MAX / d) throw homotopy_budget_exceeded(UINT64_MAX);
    bezout *= d;
  }
  TrackedPaths paths;
  if (!total_degree && prefer_polyhedral_start(system)) {
    const uint64_t count = mixed_volume_2d(system).value_or(bezout);
    if (count > opts.max_bezout_paths) throw homotopy_budget_exceeded(count);
    if (refuse_dependent_equations(system, opts, budget)) return paths;
    counts.polyhedral = true;
    PolyhedralLifting lifting;
    const std::vector<std::vector<Complex>> twists =
        polyhedral_twists(system, opts.gamma_angle_seed.value_or(kDefaultGammaSeed));
    const std::vector<PolyhedralCell> cells = polyhedral_cells(system[0], system[1], twists, lifting);
    for (const PolyhedralCell& cell : cells) {
      const PolyhedralHomotopy h(system, cell, lifting, twists);
      for (const ComplexPoint& start : binomial_start_points(cell)) {
        PathStop stop;
        PathOutcome outcome = track_path(h, start, opts, budget, &stop);
        record(std::move(outcome), std::move(stop), paths, counts);
      }
    }
    return paths;
  }
  if (bezout > opts.max_bezout_paths) throw homotopy_budget_exceeded(bezout);
  if (refuse_dependent_equations(system, opts, budget)) return paths;
  // In projective space on a random patch, with γ and the patch from the
  // seed: a path to a root however far ends there, one to infinity ends
  // where w = 0, and the two are told apart by w against its accuracy.
  paths.projective = true;
  const CompiledSystem forms(homogenise(system), system.size() + 1);
  const ProjectiveHomotopy h(forms, degrees, homotopy_gamma(opts.gamma_angle_seed),
                             random_patch(system.size() + 1, opts.gamma_angle_seed.value_or(kDefaultGammaSeed)));
  std::vector<ProjectivePath> tracked;
  for_each_total_degree_point(degrees, [&](const ComplexPoint& roots) {
    ComplexPoint start = roots;
    start.push_back(Complex{1.0, 0.0});
    ProjectivePath path{h.on_patch(std::move(start)), ProjectiveEnd{}, ComplexPoint{}};
    path.outcome = track_projective_path(h, path.start, opts, budget, &path.stopped, endgame);
    tracked.push_back(std::move(path));
  });
  retrack_jumped_paths(h, tracked, opts, budget, endgame);
  for (ProjectivePath& path : tracked) {
    ++counts.paths;
    if (HomotopyError* error = std::get_if<HomotopyError>(&path.outcome)) {
      ++counts.failed;
      paths.failures.emplace_back(PathStop{dehomogenised(path.stopped), 0.0, 0.0}, std::move(*error));
      continue;
    }
    ProjectiveEnd& end = std::get<ProjectiveEnd>(path.outcome);
    if (end.by_endgame) ++counts.ended_by_endgame;
    if (!is_finite_end(end)) {
      ++counts.at_infinity;
      paths.at_infinity.push_back(std::move(end.point));
      continue;
    }
    ++counts.endpoints;
    paths.endpoints.push_back(dehomogenised(end.point));
  }
  return paths;
}

}  // namespace

std::vector<ComplexPoint> homotopy_endpoints(const std::vector<GbPoly>& target, const HomotopyOpts& opts,
                                             Budget* budget, HomotopyStats* stats) {
  const ScaledSystem scaled(target);
  HomotopyStats local;
  std::vector<ComplexPoint> endpoints =
      track_every_path(scaled.system, opts, budget, stats != nullptr ? *stats : local).endpoints;
  for (ComplexPoint& end : endpoints) {
    for (size_t k = 0; k < end.size(); ++k) end[k] = Complex{scaled.unscaled(end[k].re, k), scaled.unscaled(end[k].im, k)};
  }
  return endpoints;
}

namespace {

// The imaginary part, against a settled root's size, that rounding alone
// leaves on a real one.
constexpr double kSettledImaginary = 64 * 0x1p-52;
// Same root: within this share of its size (of 1 below 1) in the scaled
// variables. Two simple roots closer than that are counted as one, which
// can only make a complete run look incomplete.
constexpr double kSameRoot = 1e-8;
// A polished end is a simple root when Newton's step there is below this
// share of its size: rounding alone by a well-conditioned root, about the
// square root of the rounding by a double one.
constexpr double kSimpleRootStep = 1e-11;
// F against the size of its terms at a root that Newton in doubles does
// not resolve (a multiple root, roots closer than doubles tell apart):
// within the default corrector's bound (7·10^-13 by a triple root), where
// points that are no root stay above 10^-5. Fixed, not corrector_tol: a
// loose tracker must not make any point a root.
constexpr double kRootResidual = 1e-9;
// Ends of one run that are this share of their size apart, where F is
// below this share of its terms, are taken for distinct roots unpolished.
constexpr double kEndsApart = 1e-6;
constexpr double kEndNearRoot = 1e-7;

// What a polished point is: a simple root (Newton's step there is
// rounding alone), a root that is not simple (Newton still closing in, as
// by a multiple root, or F at the level of its rounding against its terms,
// as among roots closer than doubles tell apart), or no root. The polish's
// residual counts terms below 1 as 1, and in the scaled variables a
// system's solutions can lie well below 1 (a grid of lines at 1/128 to
// 7/128), where it passes anywhere near them.
enum class RootKind { None, Simple, NotSimple };

// `converging`: the polish's own report.
RootKind root_kind(const CompiledSystem& f, const ComplexPoint& x, bool converging) {
  // Against the point's own size: by a multiple root at 0 the step is a
  // fixed share of the point (x/2 for x² at 10^-20), however small.
  if (newton_step_length(f, x) <= kSimpleRootStep * largest_modulus(x)) return RootKind::Simple;
  if (converging || root_residual(f, x) <= kRootResidual) return RootKind::NotSimple;
  return RootKind::None;
}

// Whether a run's ends can be taken for distinct roots as they are: each
// where F is small against its terms, and no two close together (paths
// that jumped onto one root end within the corrector's tolerance of it).
bool all_ends_apart(const CompiledSystem& f, std::span<const ComplexPoint> ends) {
  std::multimap<double, size_t> by_first;
  for (size_t i = 0; i < ends.size(); ++i) {
    const ComplexPoint& end = ends[i];
    if (end.empty() || !std::isfinite(end[0].re) || !(root_residual(f, end) <= kEndNearRoot)) return false;
    const double reach = kEndsApart * std::max(1.0, largest_modulus(end));
    for (auto it = by_first.lower_bound(end[0].re - reach); it != by_first.end() && it->first <= end[0].re + reach;
         ++it) {
      if (distance(ends[it->second], end) <= reach) return false;
    }
    by_first.emplace(end[0].re, i);
  }
  return true;
}

// The ends of one multiple root lie within this share of its size (of 1
// below 1) of each other: the endgame's to about 10^-8, a polyhedral run's
// to eps^(1/m) (6·10^-6 for a triple root).
constexpr double kMultipleReach = 1e-5;

bool proven_simple_root(const std::vector<GbPoly>& system, ComplexPoint& x, Budget* budget);

// The distinct simple roots that the ends of every run so far reached
// (polished), indexed by the first coordinate's real part.
class RootTally {
 public:
  // The ends of one run that are roots, counted as distinct simple roots
  // of every run so far plus this run's ends at roots that are not simple.
  // An end counts as not simple only where no proof makes it a simple root
  // and it is not at one that an end of any run proved simple: doubles take
  // a badly conditioned simple root (terms of 10^14 beside it) for one that
  // is not simple, and a second end there, of a path that jumped onto the
  // root's own, would fill the place of the root that path left unreached.
  // Conversely Newton runs all the way into a multiple root that doubles
  // hold to the last place (planes crossing at a rational point), where its
  // step is rounding alone as by a simple root: a second end of one run
  // there is a jump only where the root is proven simple; otherwise the
  // root is not simple, and each of its ends is one of its multiplicity.
  size_t count(const std::vector<GbPoly>& system, const CompiledSystem& f, std::span<const ComplexPoint> ends,
               const HomotopyOpts& opts, Budget* budget) {
    size_t not_simple = 0;
    std::vector<ComplexPoint> unresolved;
    std::map<size_t, size_t> ends_at;  // this run's ends at each root listed
    for (const ComplexPoint& end : ends) {
      ComplexPoint x = end;
      bool converging = false;
      polish_endpoint(f, x, opts.max_newton_iters, budget, &converging);
      RootKind kind = root_kind(f, x, converging);
      // Newton by a multiple root leaves an end where F against its terms
      // at the point alone is of order 1 (ends_are_the_roots): with every
      // coordinate counted at the reach of a multiple root's ends it is a
      // root's.
      if (kind == RootKind::None && !x.empty() && root_residual(f, x, kMultipleReach) <= kRootResidual) {
        kind = RootKind::NotSimple;
      }
      if (kind == RootKind::None) continue;  // counts for nothing
      if (x.empty() || !std::isfinite(x[0].re)) {
        ++not_simple;
        continue;
      }
      const bool proven = kind == RootKind::NotSimple && proven_simple_root(system, x, budget);
      if (kind == RootKind::NotSimple && !proven) {
        unresolved.push_back(std::move(x));
        continue;
      }
      const std::optional<size_t> at = listed(x);
      if (!at) {
        by_first_.emplace(x[0].re, roots_.size());
        roots_.push_back(Listed{std::move(x), proven, false});
        ends_at[roots_.size() - 1] = 1;
        continue;
      }
      if (++ends_at[*at] >= 2) settle(system, *at, budget);
    }
    // An end that is not simple beside a listed root (within a multiple
    // root's reach of its ends) is a second end there too.
    for (const ComplexPoint& x : unresolved) {
      const std::optional<size_t> at = listed(x, kMultipleReach);
      if (at) settle(system, *at, budget);
      if (!at || roots_[*at].multiple) ++not_simple;
    }
    for (const auto& [index, at_root] : ends_at) {
      if (roots_[index].multiple) not_simple += at_root;
    }
    last_not_simple_ = not_simple;
    return roots_.size() - multiple_ + not_simple;
  }
  // The ends of the last run counted at roots that are not simple.
  size_t last_not_simple() const noexcept { return last_not_simple_; }

 private:
  struct Listed {
    ComplexPoint point;
    bool proven;    // simple by the exact proof
    bool multiple;  // two ends of one run there, and no proof it is simple
  };
  // Whether a listed root with a second end of one run is simple: a jump
  // onto it where proven so, a multiple root otherwise.
  void settle(const std::vector<GbPoly>& system, size_t index, Budget* budget) {
    Listed& root = roots_[index];
    if (root.multiple || root.proven) return;
    ComplexPoint exact = root.point;
    if (proven_simple_root(system, exact, budget)) {
      root.proven = true;
    } else {
      root.multiple = true;
      ++multiple_;
    }
  }
  // The root listed within `share` of x's size (of 1 below 1), if any.
  std::optional<size_t> listed(const ComplexPoint& x, double share = kSameRoot) const {
    const double reach = share * std::max(1.0, largest_modulus(x));
    for (auto it = by_first_.lower_bound(x[0].re - reach); it != by_first_.end() && it->first <= x[0].re + reach;
         ++it) {
      if (distance(roots_[it->second].point, x) <= reach) return it->second;
    }
    return std::nullopt;
  }
  std::vector<Listed> roots_;
  std::multimap<double, size_t> by_first_;
  size_t multiple_ = 0;  // listed roots found not simple
  size_t last_not_simple_ = 0;
};

// A path that no run brought to an end: its error and where it stopped.
struct LostPath {
  HomotopyError error;
  ComplexPoint stop;
  size_t count = 0;  // paths the last run lost
};

// The scales of a next attempt: those of `scaled` moved by where the lost
// path stopped, so that its coordinates are of size about 1 (a path heading
// for 10^9 beside 10^-9 stops near 10^7 under scales that suit both
// badly); absent when that moves nothing.
std::optional<std::vector<int64_t>> scales_towards(const ScaledSystem& scaled, const ComplexPoint& stop) {
  std::vector<int64_t> scales = scaled.scales;
  bool moved = false;
  for (size_t k = 0; k < scales.size() && k < stop.size(); ++k) {
    const double size = modulus(stop[k]);
    if (!(size > 0) || !std::isfinite(size)) continue;
    const double shift = std::round(std::log2(size));
    if (shift == 0) continue;
    scales[k] = static_cast<int64_t>(
        std::clamp(static_cast<double>(scales[k]) + shift, -kMaxScaleExponent, kMaxScaleExponent));
    moved = moved || scales[k] != scaled.scales[k];
  }
  if (!moved) return std::nullopt;
  return scales;
}

// Whether the moved scales differ from those of `scaled` by a factor of four
// or more in some variable.
bool moves_far(const ScaledSystem& scaled, const std::optional<std::vector<int64_t>>& moved) {
  if (!moved) return false;
  for (size_t k = 0; k < moved->size() && k < scaled.scales.size(); ++k) {
    if ((*moved)[k] - scaled.scales[k] >= 2 || scaled.scales[k] - (*moved)[k] >= 2) return true;
  }
  return false;
}

// Of each coordinate the median modulus over the points (their sizes, not
// their phases; NaN and infinite ones passed over); empty for no point.
ComplexPoint median_point(const std::vector<ComplexPoint>& points) {
  if (points.empty()) return {};
  ComplexPoint out(points.front().size());
  std::vector<double> sizes;
  for (size_t k = 0; k < out.size(); ++k) {
    sizes.clear();
    for (const ComplexPoint& p : points) {
      const double size = k < p.size() ? modulus(p[k]) : 0.0;
      if (std::isfinite(size)) sizes.push_back(size);
    }
    if (sizes.empty()) continue;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    out[k] = Complex{sizes[sizes.size() / 2], 0.0};
  }
  return out;
}

// The affine point of the end at infinity nearest to a finite one (the
// largest w against the point), where a far root taken for a point at
// infinity would lie; empty when there is none.
ComplexPoint nearest_to_finite(const std::vector<ComplexPoint>& at_infinity) {
  const ComplexPoint* best = nullptr;
  double share = -1.0;
  for (const ComplexPoint& z : at_infinity) {
    const double w = modulus(z.back()) / largest_modulus(z);
    if (w > share) {
      share = w;
      best = &z;
    }
  }
  return best != nullptr && share > 0 ? dehomogenised(*best) : ComplexPoint{};
}

// The simple roots a small system's runs have found, settled under Newton
// with exact residuals, in the caller's variables, each once: when they are
// as many as its finite solutions, they are all of them, whichever runs
// brought them (roots at 10^6 found at one scale, roots near 10^-6 beside
// them at another).
class SettledRoots {
 public:
  // Adds the ends (in the variables of `scaled`) that ends_are_the_roots
  // found simple.
  void add(const ScaledSystem& scaled, const std::vector<ComplexPoint>& simple) {
    for (const ComplexPoint& z : simple) {
      ComplexPoint x(z.size());
      for (size_t k = 0; k < z.size(); ++k) x[k] = Complex{scaled.unscaled(z[k].re, k), scaled.unscaled(z[k].im, k)};
      if (std::none_of(roots_.begin(), roots_.end(), [&](const Found& r) { return same(r.root, x); })) {
        roots_.push_back(Found{std::move(x), z, scaled.scales});
      }
    }
  }
  size_t size() const { return roots_.size(); }
  // The scales each root was found at, and the roots found at them in
  // those scaled variables.
  std::map<std::vector<int64_t>, std::vector<ComplexPoint>> by_scales() const {
    std::map<std::vector<int64_t>, std::vector<ComplexPoint>> out;
    for (const Found& r : roots_) out[r.scales].push_back(r.scaled);
    return out;
  }
  // The roots whose coordinates are all real to kSameRoot of the point's
  // size, as real points in the caller's variables.
  std::vector<std::vector<double>> real_roots() const {
    std::vector<std::vector<double>> out;
    for (const Found& r : roots_) {
      const double size = largest_modulus(r.root);
      std::vector<double> x;
      for (const Complex& c : r.root) {
        if (!(std::fabs(c.im) <= kSameRoot * size)) break;
        x.push_back(c.re);
      }
      if (x.size() == r.root.size()) out.push_back(std::move(x));
    }
    return out;
  }

 private:
  struct Found {
    ComplexPoint root;    // in the caller's variables
    ComplexPoint scaled;  // in the scaled variables of the run that found it
    std::vector<int64_t> scales;
  };
  // One root: within kSameRoot of the point's size. Settled roots are
  // known to the rounding of that size (a zero coordinate as noise), and
  // two roots closer than this make one, which can only leave the count
  // short, never fill it.
  static bool same(const ComplexPoint& a, const ComplexPoint& b) {
    const double size = std::max(largest_modulus(a), largest_modulus(b));
    for (size_t k = 0; k < a.size(); ++k) {
      if (!(modulus(a[k] - b[k]) <= kSameRoot * size)) return false;
    }
    return true;
  }
  std::vector<Found> roots_;
};

// Whether two points Newton with exact residuals settled on are two roots:
// each is its root to a few units of the last place of every coordinate,
// so some coordinate differs by more than kSettledSameRoot of its own size
// (and than the rounding of the point's). Against the point's size alone,
// 133.33 and 133.35 in a variable scaled for 3·10^6 (4·10^-9 apart against
// 0.7), or −400 and −399.9999997, were one root, and the run that had them
// both refused.
constexpr double kSettledSameRoot = 1e-12;
bool settled_apart(const ComplexPoint& a, const ComplexPoint& b) {
  const double floor = kSettledImaginary * std::max({1.0, largest_modulus(a), largest_modulus(b)});
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (modulus(a[k] - b[k]) > kSettledSameRoot * std::max(modulus(a[k]), modulus(b[k])) + floor) return true;
  }
  return false;
}

// Whether the finite ends of one run of a small system are its roots, each
// as often as its multiplicity: an end is a simple root when Newton with
// exact residuals settles on it (near a curve along which F cancels to
// 10^-11 of its terms, doubles see roots where there are none, and Newton
// in doubles settles there too), no two simple ones meet (a path jumped),
// and an end that is not simple has another beside it (a root of
// multiplicity m is the end of m paths; a lone one is a path that stopped
// short in such a place).
// `settled`: receives the ends found simple (polished), whatever the answer.
// `settled_ends`: per end, whether it was found simple; such an end is
// replaced by the point Newton with exact residuals settled on (doubles
// Newton leaves an ill-conditioned root 10^-6 off, off the real line too,
// where its neighbours 10^-8 away take it for theirs).
bool ends_are_the_roots(const ScaledSystem& scaled, const CompiledSystem& compiled, std::vector<ComplexPoint>& ends,
                        const FiniteCount& count, const HomotopyOpts& opts, Budget* budget,
                        std::vector<ComplexPoint>& simple, std::vector<bool>& settled_ends) {
  bool roots = true;
  settled_ends.assign(ends.size(), false);
  std::vector<const ComplexPoint*> multiple;  // as they ended: Newton would move them onto the root
  for (ComplexPoint& end : ends) {
    ComplexPoint x = end;
    bool converging = false;
    polish_endpoint(compiled, x, opts.max_newton_iters, budget, &converging);
    if (x.empty() || !std::isfinite(x[0].re)) {
      roots = false;
      continue;
    }
    if (root_kind(compiled, x, converging) == RootKind::None) {
      // Newton by a multiple root at 0 (three lines of one equation and two
      // of the other through the origin) leaves an end 10^-12 off it, where
      // F against its terms at the point alone is of order 1: with every
      // coordinate counted at the reach of a multiple root's ends it is a
      // root's, and stands as a cluster member (which must have a partner,
      // and the clusters must be as many as the radical says).
      if (root_residual(compiled, x, kMultipleReach) <= kRootResidual) {
        multiple.push_back(&end);
      } else {
        roots = false;
      }
      continue;
    }
    // Simple when Newton with exact residuals settles on it where the
    // Jacobian is not singular: ill-conditioned simple roots (10^-10 of
    // their size is all doubles resolve beside terms of 10^14) do, a
    // multiple root's halving steps do not (nor its exact point, where J
    // vanishes).
    ComplexPoint exact;
    if (!newton_settles_exactly(scaled.system, x, budget, &exact) || singular_root(compiled, x)) {
      multiple.push_back(&end);
      continue;
    }
    settled_ends[static_cast<size_t>(&end - ends.data())] = true;
    x = std::move(exact);
    end = x;
    for (const ComplexPoint& other : simple) roots = roots && settled_apart(other, x);
    simple.push_back(std::move(x));
  }
  // Each end that is not simple belongs to a multiple root with the ends
  // beside it; a lone one is no root's. The distinct roots (simple ends and
  // clusters) must be as many as the radical says: a cluster where the
  // system has no multiple root (four ends near 0 in variables scaled for a
  // root at 10^10, where roots 10^-6 apart are not told apart) is none.
  std::vector<size_t> cluster(multiple.size(), SIZE_MAX);
  size_t clusters = 0;
  for (size_t i = 0; i < multiple.size() && roots; ++i) {
    if (cluster[i] == SIZE_MAX) cluster[i] = clusters++;
    const double size = std::max(1.0, largest_modulus(*multiple[i]));
    bool partner = false;
    for (size_t j = 0; j < multiple.size(); ++j) {
      // Beside, or within a multiple root's reach with F rounding alone all
      // the way between (ends Newton left 10^-5 apart by two double roots
      // 10^-3 apart at 10^8, where F is 10^-16 of its terms around each).
      const double apart = distance(*multiple[i], *multiple[j]);
      if (j == i || !(apart <= kMultipleReach * size ||
                      (apart <= kClusterReach * size && flat_between(compiled, *multiple[i], *multiple[j])))) {
        continue;
      }
      partner = true;
      if (cluster[j] == SIZE_MAX) cluster[j] = cluster[i];
    }
    roots = partner;
  }
  if (roots && !multiple.empty()) {
    const std::optional<size_t> distinct = count.distinct(budget);
    roots = distinct && simple.size() + clusters == *distinct;
  }
  return roots;
}

// Every path of the scaled system's start system, tracked until a run loses
// none; the endpoints go to `paths`. Returns the lost path when every run
// lost one. `exact_count`: the number of finite solutions with their
// multiplicities, when known (small systems): a run answers only when its
// finite ends are exactly that many roots (ends_are_the_roots).
// `finite_count`: those of a larger system whose basis came within reach
// (bounded_finite_count): a run whose ends or accounted roots pass it does
// not answer.
std::optional<LostPath> track_until_none_is_lost(const ScaledSystem& scaled, const CompiledSystem& compiled,
                                                 const HomotopyOpts& opts, const std::optional<FiniteCount>& exact_count,
                                                 Budget* budget, HomotopyStats& counts, TrackedPaths& paths,
                                                 SettledRoots& settled, const FiniteCount* finite_count = nullptr) {
  // A path that fails close to t = 1 may have stopped by a root of F that is
  // not simple (a double root, a point of a curve of solutions), where the
  // tracker's contraction tests refuse the last steps: Newton on F from
  // where it stopped ends it there. A projective path that ends at infinity
  // diverges; an affine (polyhedral) one that fails does when it grew
  // towards infinity along a zero of the top-degree parts. Any other failed
  // path may have been a solution: all paths are tracked again with another
  // γ and patch (another twist of the polyhedral start), whose paths are
  // other paths with the same finite ends, and when every run leaves such a
  // path the call fails with its error rather than answer without it.
  std::optional<bool> zeros_at_infinity;  // exact, formed only for an affine path that seems to diverge
  const auto infinity_reachable = [&] {
    if (!zeros_at_infinity) zeros_at_infinity = has_zeros_at_infinity(scaled.system, budget);
    return *zeros_at_infinity;
  };
  HomotopyOpts run_opts = opts;
  uint64_t seed = opts.gamma_angle_seed.value_or(kDefaultGammaSeed);
  bool total_degree = false;
  RootTally roots;
  for (uint32_t run = 1;; ++run) {
    run_opts.gamma_angle_seed = seed;
    TrackedPaths tracked = track_every_path(scaled.system, run_opts, budget, counts, total_degree);
    std::optional<LostPath> lost;
    size_t diverging = tracked.at_infinity.size();
    std::optional<ComplexPoint> diverging_stop;
    if (!tracked.at_infinity.empty()) diverging_stop = nearest_to_finite(tracked.at_infinity);
    size_t newton_ended = 0;
    for (auto& [stop, error] : tracked.failures) {
      ComplexPoint x = stop.x;
      // The tracker's own bound on its last step, reached near where the
      // path stopped or at a root that is not simple: Newton from a path
      // stopped far from its root (on its way to 10^9 beside 10^-8) may run
      // to another path's simple root, which would hide the lost one. The
      // polish's residual alone passes junk far below 1 (root_kind).
      // A projective path's end at a root that is not simple is the
      // endgame's to find: Newton from where such a path stopped, among a
      // double root at 1 and a simple one at 1.001, runs to the double root
      // and hides the simple one, which only a small system's exact counts
      // of roots (with and without multiplicity) would show. A larger
      // system's count with multiplicity, when known, holds the run to its
      // ends, which the endgame's failures by a multiple root (two paths of
      // a double point of lines) would otherwise leave short for good.
      bool converging = false;
      RootKind kind = RootKind::None;
      if (!x.empty() && polish_endpoint(compiled, x, opts.max_newton_iters, budget, &converging) <= 8 * opts.corrector_tol &&
          (kind = root_kind(compiled, x, converging)) != RootKind::None &&
          (!tracked.projective || exact_count || finite_count != nullptr ||
           (kind == RootKind::Simple && !singular_root(compiled, x))) &&
          (distance(x, stop.x) <= kNewtonEndReach * std::max(1.0, largest_modulus(stop.x)) ||
           singular_root(compiled, x))) {
        ++counts.ended_by_newton;
        ++newton_ended;
        // By a multiple root the smallest residual met on the way is no
        // nearer the root than the rounding of F lets it be (10^-4 of it by
        // two double roots 10^-3 apart): Newton goes on while its steps
        // shrink, as they do all the way into a multiple root.
        if (kind == RootKind::NotSimple) newton_while_contracting(compiled, x, kClusterNewtonSteps, budget);
        tracked.endpoints.push_back(std::move(x));
      } else if (tracked.projective || !(stop.growth >= kDivergingGrowth && towards_infinity(scaled.system, stop.x) &&
                                         infinity_reachable())) {
        if (!lost) lost = LostPath{std::move(error), stop.x};
        ++lost->count;
      } else {
        ++diverging;
        if (!diverging_stop) diverging_stop = stop.x;
      }
    }
    if (exact_count) {
      // A small system's exact count of finite solutions (the quotient's
      // dimension) is how many paths end finite, whichever way the others
      // went (failed or at infinity). Short of it: a path to a finite root
      // was lost or taken for one to infinity (a root near a direction at
      // infinity), found again at scales moved towards where it may lie, or
      // the call fails. Over it, or an end that is no root: a path to
      // infinity was taken for a root. Either way the run does not answer.
      std::vector<ComplexPoint> simple;
      std::vector<bool> settled_ends;
      const bool roots =
          ends_are_the_roots(scaled, compiled, tracked.endpoints, *exact_count, opts, budget, simple, settled_ends);
      settled.add(scaled, simple);
      if (tracked.endpoints.size() == exact_count->with_multiplicity && roots) {
        paths.run_starts.push_back(paths.endpoints.size());
        paths.settled.resize(paths.endpoints.size(), false);
        for (ComplexPoint& end : tracked.endpoints) paths.endpoints.push_back(std::move(end));
        paths.settled.insert(paths.settled.end(), settled_ends.begin(), settled_ends.end());
        return std::nullopt;
      }
      if (!lost) lost = LostPath{homotopy_path_failed(kReasonCorrector), ComplexPoint{}};
      lost->count = exact_count->with_multiplicity;
      // The next attempt's scales move towards the end at infinity nearest
      // a finite one when the run is short of roots (a far root taken for
      // one at infinity), else towards where its paths stopped or its ends
      // lie (of each coordinate the median size): scales from the
      // coefficients alone can put all the roots near 0 (a grid of lines at
      // 1 to 7 scaled by 128), where their paths close in only within
      // 10^-12 of t = 1.
      std::vector<ComplexPoint> where;
      if (diverging_stop && tracked.endpoints.size() < exact_count->with_multiplicity) {
        where.push_back(*diverging_stop);  // a far root taken for one at infinity
      } else {
        for (const auto& [stop, error] : tracked.failures) where.push_back(stop.x);
        if (where.empty()) where = tracked.endpoints;
      }
      lost->stop = median_point(where);
      // The polyhedral start misses roots with a zero coordinate and has no
      // second chance here: the total-degree start takes over. A run at
      // scales that suit the roots badly goes no better with another γ:
      // the next attempt moves them first.
      if (!total_degree && prefer_polyhedral_start(scaled.system) &&
          bezout_product(scaled.system) <= opts.max_bezout_paths) {
        total_degree = true;
        run = 0;
      } else if (run == kTrackingRuns || moves_far(scaled, scales_towards(scaled, lost->stop))) {
        return lost;
      }
      seed += kNextRunSeedStep;
      continue;
    }
    const size_t finite = tracked.endpoints.size() + tracked.failures.size() - newton_ended - diverging;
    const size_t first_end = paths.endpoints.size();
    paths.run_starts.push_back(first_end);
    for (ComplexPoint& end : tracked.endpoints) paths.endpoints.push_back(std::move(end));
    // Every path that does not diverge ends at a finite root, and each
    // simple root is the end of exactly one path: this run's finite paths
    // are all accounted for when the simple roots found by every run so far,
    // with this run's ends at roots that are not simple, are as many.
    // Fewer means a path was lost or jumped onto another's root (the
    // corrector's test, which counts terms below 1 as 1, passes anywhere
    // among solutions far below 1 in the scaled variables).
    const std::span<const ComplexPoint> run_ends(paths.endpoints.data() + first_end, paths.endpoints.size() - first_end);
    // A polyhedral path is affine: one that fails on its way to a far or
    // multiple root looks like one to infinity, and one that jumps onto a
    // multiple root's adds an end where several are counted anyway, each
    // leaving a root unreached with the count full. Its paths, each of
    // another cell's homotopy, cannot be compared before they end. Where
    // some path was judged to diverge or some end is at a root that is not
    // simple, the projective run takes over: it tells infinity by w, and a
    // path tracked twice stands where another stands at the start of the
    // endgame's zone.
    // The exact count of finite solutions, where known, bounds a run's
    // ends: more finite ends, or more distinct roots and ends at roots that
    // are not simple, than it are paths to infinity taken for roots (by
    // proportional top-degree parts, where F is small against its terms
    // all along the way out). Only a run whose ends are exactly the count
    // is taken as it stands. A polyhedral run off the count (it misses
    // roots with a zero coordinate) hands over to the projective run.
    const auto off_count = [&](size_t ends) {
      return finite_count != nullptr && ends != finite_count->with_multiplicity;
    };
    const auto projective_decides = [&](size_t not_simple, bool off) {
      return !total_degree && prefer_polyhedral_start(scaled.system) && (diverging > 0 || not_simple > 0 || off) &&
             bezout_product(scaled.system) <= opts.max_bezout_paths;
    };
    const bool trusted = !lost && !off_count(run_ends.size()) && !projective_decides(0, false);
    if (trusted && all_ends_apart(compiled, run_ends)) return std::nullopt;
    const size_t accounted = roots.count(scaled.system, compiled, run_ends, opts, budget);
    const auto over_count = [&](size_t ends) {
      return finite_count != nullptr && ends > finite_count->with_multiplicity;
    };
    if ((accounted >= finite && !over_count(accounted) && !over_count(run_ends.size())) ||
        (off_count(accounted) && projective_decides(0, true))) {
      if (!projective_decides(roots.last_not_simple(), off_count(accounted))) return std::nullopt;
      total_degree = true;
      run = 0;
      seed += kNextRunSeedStep;
      continue;
    }
    if (!lost) lost = LostPath{homotopy_path_failed(kReasonCorrector), ComplexPoint{}};
    const size_t counted_finite = finite_count != nullptr ? finite_count->with_multiplicity : 0;
    const size_t short_of_count = counted_finite > accounted ? counted_finite - accounted : 0;
    lost->count = std::max<size_t>({1, finite > accounted ? finite - accounted : 0, short_of_count});
    // As for a small system: where this run's ends lie says whether the
    // scales suit its roots (then another γ), or the next attempt should
    // move them first.
    if (tracked.projective) {
      std::vector<ComplexPoint> where(run_ends.begin(), run_ends.end());
      if (where.empty()) {
        for (const auto& [stop, error] : tracked.failures) where.push_back(stop.x);
      }
      const ComplexPoint middle = median_point(where);
      if (moves_far(scaled, scales_towards(scaled, middle))) {
        lost->stop = middle;
        return lost;
      }
    }
    if (run == kTrackingRuns) {
      // The polyhedral start's paths can be lost right after t = 0 (steep
      // starts of fractional powers of t); the total-degree start, when the
      // path budget allows it, gets its own runs.
      const bool polyhedral = !total_degree && prefer_polyhedral_start(scaled.system);
      if (!polyhedral || bezout_product(scaled.system) > opts.max_bezout_paths) return lost;
      total_degree = true;
      run = 0;
    }
    seed += kNextRunSeedStep;
  }
}

}  // namespace

namespace {

// How near its root an uncertified point is taken to be, against its size
// in the scaled variables (of 1 below 1): within dedup_tol's default.
constexpr double kUncertifiedReach = 1e-5;
// Doubles pin a root of multiplicity m only to about eps^(1/m) of its size
// (F is its distance to the m-th power there): 1.2·10^-4 by the fourfold
// point where two double lines cross, 7·10^-4 by a fivefold one. An
// uncertified point where F is rounding alone (below kRoundingResidual of
// its terms, as at a fourfold point 10^-4 off) is no root's only when none
// lies within this reach; elsewhere within kUncertifiedReach.
constexpr double kMultiplePointReach = 1e-3;
constexpr double kRoundingResidual = 1e-12;

// Whether an uncertified solution is a root within its own reach: the
// scaled system at the exact point, in balls, within kRootResidual of the
// size of its terms, each coordinate counted at least at kUncertifiedReach
// of the point's size (of the scaled unit below it). A point known only
// that well (a multiple root, even one at 0, where every term vanishes
// with F) is a root when F is as small as such a distance from one allows;
// a point that is no root (the end of a path that went astray, presented
// as a multiple root) stays far above.
// A complex rational, for exact work at nonreal points.
struct ExactComplex {
  BigRat re, im;
};

ExactComplex times(const ExactComplex& a, const ExactComplex& b) {
  BigRat rr = a.re, ii = a.im, ri = a.re, ir = a.im;
  rr *= b.re;
  ii *= b.im;
  ri *= b.im;
  ir *= b.re;
  rr -= ii;
  ri += ir;
  return ExactComplex{std::move(rr), std::move(ri)};
}

void add_to(ExactComplex& a, const ExactComplex& b) {
  a.re += b.re;
  a.im += b.im;
}

BigRat exact_double(double v) {
  BigRat r;
  mpq_set_d(r.get_mutable(), v);
  return r;
}

// |re| + |im|, at least the modulus; max(|re|, |im|), at most it.
BigRat modulus_above(const ExactComplex& c) { return c.re.abs() + c.im.abs(); }
BigRat modulus_below(const ExactComplex& c) {
  BigRat a = c.re.abs(), b = c.im.abs();
  return a > b ? a : b;
}

// p(z + h) expanded exactly in h about the exact point z: the coefficient
// of each h^e, by the binomial expansion of every term (z's powers formed
// once).
std::map<std::vector<uint32_t>, ExactComplex> expanded_about(const GbPoly& p, const std::vector<ExactComplex>& z,
                                                            Budget* budget) {
  const size_t n = z.size();
  std::vector<std::vector<ExactComplex>> powers(n);
  const auto power = [&](size_t k, uint32_t m) -> const ExactComplex& {
    std::vector<ExactComplex>& list = powers[k];
    if (list.empty()) list.push_back(ExactComplex{BigRat::from_i64(1), BigRat()});
    while (list.size() <= m) {
      charge(budget, 1);
      list.push_back(times(list.back(), z[k]));
    }
    return list[m];
  };
  std::map<std::vector<uint32_t>, ExactComplex> shifted;
  std::vector<uint32_t> e(n), taken(n);
  for (size_t t = 0; t < p.term_count(); ++t) {
    const ExponentView a = p.exponents(t);
    for (size_t k = 0; k < n; ++k) e[k] = k < a.size() ? a[k] : 0;
    std::fill(taken.begin(), taken.end(), 0u);
    for (;;) {
      charge(budget, n + 1);
      // c · Π C(e_k, i_k) z_k^(e_k − i_k), the term's share of h^i.
      ExactComplex share{p.coefficient(t), BigRat()};
      for (size_t k = 0; k < n; ++k) {
        if (e[k] == taken[k]) continue;
        const BigRat binomial(BigInt::binomial(e[k], taken[k]));
        share.re *= binomial;
        share.im *= binomial;
        share = times(share, power(k, e[k] - taken[k]));
      }
      add_to(shifted[taken], share);
      size_t k = 0;
      while (k < n && taken[k] == e[k]) taken[k++] = 0;
      if (k == n) break;
      ++taken[k];
    }
  }
  return shifted;
}

// J's inverse in doubles (absent where it is singular or not finite).
std::optional<ComplexMatrix> inverse_in_doubles(const ComplexMatrix& jacobian) {
  const size_t n = jacobian.size();
  ComplexMatrix inverse(n, std::vector<Complex>(n));
  for (size_t j = 0; j < n; ++j) {
    std::vector<Complex> unit(n, Complex{0.0, 0.0});
    unit[j] = Complex{1.0, 0.0};
    std::optional<std::vector<Complex>> column = solve_complex_dense(jacobian, std::move(unit));
    if (!column) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite((*column)[i].re) || !std::isfinite((*column)[i].im)) return std::nullopt;
      inverse[i][j] = (*column)[i];
    }
  }
  return inverse;
}

// F about the exact point z (real or not) within `reach`, exactly:
// F(z + h) = F(z) + J·h + R(h), with Y J's inverse in doubles and, for
// each row k, the step (Y·F(z))_k, Σ_j |(I − Y·J)_kj|, Σ_j |Y_kj|·R_j
// (|R_j| at most the sum of its coefficients' sizes times reach^|e|) and
// Σ_j |Y_kj|·D_j (D_ji at most Σ |c_e|·e_i·reach^(|e|−1), the most
// ∂_i R_j can be there). Absent where J is singular in doubles (a multiple
// root).
struct ExactLinearisation {
  std::vector<ExactComplex> step;
  std::vector<BigRat> contraction, spread, drift;
};

std::optional<ExactLinearisation> linearised_about(const std::vector<GbPoly>& system, const ComplexPoint& z,
                                                   const BigRat& delta, Budget* budget) {
  const size_t n = z.size();
  std::vector<ExactComplex> point;
  for (const Complex& v : z) point.push_back(ExactComplex{exact_double(v.re), exact_double(v.im)});
  std::vector<ExactComplex> value(n);
  std::vector<BigRat> remainder(n);
  std::vector<std::vector<BigRat>> remainder_slope(n, std::vector<BigRat>(n));
  std::vector<std::vector<ExactComplex>> jacobian(n, std::vector<ExactComplex>(n));
  for (size_t i = 0; i < n; ++i) {
    for (auto& [e, c] : expanded_about(system[i], point, budget)) {
      uint64_t degree = 0;
      for (uint32_t d : e) degree += d;
      if (degree == 0) {
        value[i] = std::move(c);
      } else if (degree == 1) {
        jacobian[i][static_cast<size_t>(std::find(e.begin(), e.end(), 1u) - e.begin())] = std::move(c);
      } else {
        const BigRat size = modulus_above(c);
        BigRat slope = size;
        slope *= BigRat::pow(delta, degree - 1);
        for (size_t k = 0; k < n; ++k) {
          if (e[k] == 0) continue;
          BigRat share = slope;
          share *= BigRat::from_i64(e[k]);
          remainder_slope[i][k] += share;
        }
        slope *= delta;
        remainder[i] += slope;
      }
    }
  }
  ComplexMatrix approximate(n, std::vector<Complex>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) approximate[i][j] = Complex{jacobian[i][j].re.to_double(), jacobian[i][j].im.to_double()};
  }
  std::vector<double> unit_rows(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    double largest = 0.0;
    for (const Complex& c : approximate[i]) largest = std::max(largest, modulus(c));
    if (!(largest > 0.0) || !std::isfinite(largest)) return std::nullopt;
    for (Complex& c : approximate[i]) c = scale(1.0 / largest, c);
    unit_rows[i] = 1.0 / largest;
  }
  std::optional<ComplexMatrix> inverse = inverse_in_doubles(approximate);
  if (!inverse) return std::nullopt;
  std::vector<std::vector<ExactComplex>> y(n, std::vector<ExactComplex>(n));
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) {
      // (row-scaled J)⁻¹ · diag(1/largest) is J's inverse.
      const Complex entry = scale(unit_rows[j], (*inverse)[k][j]);
      if (!std::isfinite(entry.re) || !std::isfinite(entry.im)) return std::nullopt;
      y[k][j] = ExactComplex{exact_double(entry.re), exact_double(entry.im)};
    }
  }
  ExactLinearisation out{std::vector<ExactComplex>(n), std::vector<BigRat>(n), std::vector<BigRat>(n),
                         std::vector<BigRat>(n)};
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < n; ++j) {
      add_to(out.step[k], times(y[k][j], value[j]));
      const BigRat y_size = modulus_above(y[k][j]);
      BigRat bound = y_size;
      bound *= remainder[j];
      out.spread[k] += bound;
      for (size_t i = 0; i < n; ++i) {
        BigRat slope = y_size;
        slope *= remainder_slope[j][i];
        out.drift[k] += slope;
      }
    }
    for (size_t j = 0; j < n; ++j) {
      // (I − Y·J)_kj
      ExactComplex entry{k == j ? BigRat::from_i64(1) : BigRat(), BigRat()};
      for (size_t m = 0; m < n; ++m) {
        const ExactComplex part = times(y[k][m], jacobian[m][j]);
        entry.re -= part.re;
        entry.im -= part.im;
      }
      out.contraction[k] += modulus_above(entry);
    }
  }
  return out;
}

// Whether F has provably no zero, real or complex, with every |h_k| within
// `reach` of the exact point z (real or not): for any matrix Y a zero gives
// h = −Y·F(z) + (I − Y·J)·h − Y·R(h), which cannot be when some
// |(Y·F(z))_k| exceeds reach + Σ_j |(I − Y·J)_kj|·reach + Σ_j |Y_kj|·R_j.
// By a singular J (a multiple root) nothing is excluded. The expansion
// about z, not the terms' sizes about 0, tells: a degree-10 product of
// lines expanded at 0 has terms of 10^19 that cancel to 10^5 four units
// from every root, well within 10^-9 of the terms, and each equation alone
// vanishes nearby.
bool no_root_within(const std::vector<GbPoly>& system, const ComplexPoint& z, double reach, Budget* budget) {
  const BigRat delta = exact_double(reach);
  const std::optional<ExactLinearisation> about = linearised_about(system, z, delta, budget);
  if (!about) return false;
  for (size_t k = 0; k < z.size(); ++k) {
    BigRat slack = about->contraction[k];
    slack *= delta;
    slack += delta;
    slack += about->spread[k];
    if (modulus_below(about->step[k]) > slack) return true;
  }
  return false;
}

// Whether F provably has exactly one zero, a simple one, with every |h_k|
// within `reach` of the exact point z, exactly (Krawczyk): h ↦ h −
// Y·F(z + h) has derivative I − Y·J(z + h), whose rows are at most
// Σ_j |(I − Y·J)_kj| + Σ_j |Y_kj|·D_j in size over the polydisc; below 1
// with |(Y·F(z))_k| + that times reach below reach, the map sends the
// polydisc into itself and contracts it, so F has one zero there and J is
// regular at it. Where terms of 10^15 stand beside roots of 10^2 the
// rounding of doubles alone exceeds the reach that root_within could prove.
bool one_root_within_exactly(const std::vector<GbPoly>& system, const ComplexPoint& z, double reach,
                             Budget* budget) {
  const BigRat delta = exact_double(reach);
  const std::optional<ExactLinearisation> about = linearised_about(system, z, delta, budget);
  if (!about) return false;
  const BigRat one = BigRat::from_i64(1);
  for (size_t k = 0; k < z.size(); ++k) {
    BigRat lipschitz = about->contraction[k];
    lipschitz += about->drift[k];
    if (!(lipschitz < one)) return false;
    BigRat bound = lipschitz;
    bound *= delta;
    bound += modulus_above(about->step[k]);
    if (!(bound < delta)) return false;
  }
  return true;
}

// Whether F provably has a zero with every |h_k| within `reach` of the
// point z, by the same map h ↦ −Y·F(z) + (I − Y·J)·h − Y·R(h) sending the
// polydisc of that radius into itself (Brouwer; its fixed points are F's
// zeros since ‖I − Y·J‖ < 1 makes Y invertible). Here in doubles with
// their rounding bounded: F, J and the sizes of their terms at z, and R's
// bound from the terms' sizes at |z| + reach (a monomial's second
// derivatives are largest there): a simple root that tracking met to
// 10^-13 is proven within 10^-10 of its size by a few hundred flops a term.
bool root_within(const std::vector<GbPoly>& system, const ComplexPoint& z, double reach) {
  const size_t n = z.size();
  constexpr double u = 0x1p-53;
  std::vector<Complex> value(n, Complex{0.0, 0.0});
  std::vector<double> value_error(n, 0.0), remainder(n, 0.0);
  ComplexMatrix jacobian(n, std::vector<Complex>(n, Complex{0.0, 0.0}));
  std::vector<std::vector<double>> jacobian_error(n, std::vector<double>(n, 0.0));
  std::vector<double> size(n), grown(n);
  for (size_t k = 0; k < n; ++k) {
    size[k] = modulus(z[k]) * (1 + 4 * u);
    grown[k] = (size[k] + reach) * (1 + 4 * u);
  }
  for (size_t i = 0; i < n; ++i) {
    const GbPoly& p = system[i];
    double value_size = 0.0;
    std::vector<double> gradient_size(n, 0.0);
    uint64_t work = p.term_count() + 2;
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      const double c = p.coefficient(t).to_double();
      const double c_size = std::fabs(c) * (1 + 2 * u);
      if (!std::isfinite(c_size)) return false;
      uint64_t degree = 0;
      Complex term{c, 0.0};
      double term_size = c_size, at_grown = c_size, first = 0.0, second = 0.0;
      for (size_t k = 0; k < n && k < e.size(); ++k) {
        if (e[k] == 0) continue;
        degree += e[k];
        term = term * complex_pow(z[k], e[k]);
        term_size *= std::pow(size[k], static_cast<double>(e[k]));
        at_grown *= std::pow(grown[k], static_cast<double>(e[k]));
        first += e[k] / grown[k];
        second += e[k] / (grown[k] * grown[k]);
      }
      work += 2 * degree + n;
      value[i] = value[i] + term;
      value_size += term_size;
      // Σ_kl ∂_k∂_l of the monomial of sizes at |z| + reach, times reach²/2.
      if (degree >= 2) remainder[i] += 0.5 * reach * reach * at_grown * (first * first - second);
      for (size_t k = 0; k < n && k < e.size(); ++k) {
        if (e[k] == 0) continue;
        Complex d{c * e[k], 0.0};
        double d_size = c_size * e[k];
        for (size_t m = 0; m < n && m < e.size(); ++m) {
          const uint32_t power = m == k ? e[m] - 1 : e[m];
          if (power == 0) continue;
          d = d * complex_pow(z[m], power);
          d_size *= std::pow(size[m], static_cast<double>(power));
        }
        jacobian[i][k] = jacobian[i][k] + d;
        gradient_size[k] += d_size;
      }
    }
    // A term's product and the sum each cost a few units of the last place
    // of the sizes involved; a generous multiple of the operations counts.
    const double rounding = 8.0 * static_cast<double>(work) * u;
    value_error[i] = rounding * value_size;
    remainder[i] *= 1 + rounding;
    for (size_t k = 0; k < n; ++k) jacobian_error[i][k] = rounding * gradient_size[k];
    if (!std::isfinite(value_size) || !std::isfinite(remainder[i])) return false;
  }
  std::optional<ComplexMatrix> y = inverse_in_doubles(jacobian);
  if (!y) return false;
  for (size_t k = 0; k < n; ++k) {
    // |(Y·F)_k| with the rounding of F and of the product, and Σ_j |Y_kj|·R_j.
    Complex step{0.0, 0.0};
    double step_error = 0.0, step_size = 0.0, spread = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const double y_size = modulus((*y)[k][j]);
      step = step + (*y)[k][j] * value[j];
      step_error += y_size * value_error[j];
      step_size += y_size * modulus(value[j]);
      spread += y_size * remainder[j];
    }
    // Σ_j |(I − Y·J)_kj| with the rounding of J and of the products.
    double contraction = 0.0;
    for (size_t j = 0; j < n; ++j) {
      Complex entry{k == j ? 1.0 : 0.0, 0.0};
      double entry_error = 0.0, entry_size = 1.0;
      for (size_t m = 0; m < n; ++m) {
        const double y_size = modulus((*y)[k][m]);
        entry = entry - (*y)[k][m] * jacobian[m][j];
        entry_error += y_size * jacobian_error[m][j];
        entry_size += y_size * modulus(jacobian[m][j]);
      }
      contraction += modulus(entry) + entry_error + 8.0 * static_cast<double>(n + 2) * u * entry_size;
    }
    const double bound = modulus(step) + step_error + 8.0 * static_cast<double>(n + 2) * u * step_size +
                         contraction * reach + spread;
    if (!std::isfinite(bound) || !(contraction < 1.0) || !(bound * (1 + 1e-9) < reach)) return false;
  }
  return true;
}

// Whether an end that is counted as a root but not returned (a complex
// root, a real end whose refinement failed) may be: proven to have a root
// within 10^-10 or 10^-7 of its size, or small against its terms (each
// coordinate counted at least at kUncertifiedReach of its size, as for an
// uncertified point) where nothing excludes a root within that reach. An end that is neither is a path gone astray, and
// the root it stands for is lost (a degree-10 system whose ends stop 4
// units from every root, where F cancels to 10^-14 of its terms).
// With `simple`, the end stands for a simple root and only the proof of one
// will do: in doubles, or exactly where their rounding is too coarse.
bool end_near_a_root(const std::vector<GbPoly>& system, const CompiledSystem& compiled, const ComplexPoint& end,
                     Budget* budget, bool simple = false) {
  if (end.empty() || !std::all_of(end.begin(), end.end(), [](const Complex& c) {
        return std::isfinite(c.re) && std::isfinite(c.im);
      })) {
    return false;
  }
  const double size = std::max(1.0, largest_modulus(end));
  for (const double share : {1e-10, 1e-7}) {
    charge(budget, 4 * compiled.cost());
    if (root_within(system, end, share * size)) return true;
  }
  if (!simple) {
    return root_residual(compiled, end, kUncertifiedReach) <= kRootResidual &&
           !no_root_within(system, end, kUncertifiedReach * size, budget);
  }
  // The doubles' rounding of terms far above the root's size: the proof
  // exactly, at the end and where Newton with exact residuals settles
  // from it (tracking in doubles leaves it no nearer than that rounding).
  ComplexPoint settled;
  const bool settles = newton_settles_exactly(system, end, budget, &settled);
  for (const double share : {1e-10, 1e-7}) {
    const double reach = share * size;
    if (one_root_within_exactly(system, end, reach, budget)) return true;
    if (!settles) continue;
    double moved = 0.0;
    for (size_t k = 0; k < end.size(); ++k) moved = std::max(moved, modulus(settled[k] - end[k]));
    if (moved <= reach && one_root_within_exactly(system, settled, reach, budget)) return true;
  }
  return false;
}

// Whether x, an end Newton in doubles does not resolve, is at a simple
// root, proven: Newton with exact residuals settles from it, and one
// simple zero lies within 10^-10 or 10^-7 of its size of where it settled
// (one_root_within_exactly). x becomes that point.
bool proven_simple_root(const std::vector<GbPoly>& system, ComplexPoint& x, Budget* budget) {
  ComplexPoint settled;
  if (!newton_settles_exactly(system, x, budget, &settled)) return false;
  const double size = std::max(1.0, largest_modulus(settled));
  for (const double share : {1e-10, 1e-7}) {
    if (one_root_within_exactly(system, settled, share * size, budget)) {
      x = std::move(settled);
      return true;
    }
  }
  return false;
}

// A point certified where Newton in balls from x leads, when that is
// certified: the root x stands for, at the doubles Newton in balls reaches
// (x itself when those steps do not move it or certify nothing).
CertifiedSolution certify_or_polish(const std::vector<GbPoly>& balanced, std::vector<double>& x, uint32_t bits,
                                    Budget* budget) {
  CertifiedSolution solution = certify_solution(balanced, x, bits, budget);
  // Newton in balls where the doubles' rounding hid the root: two simple
  // roots closer than that rounding are then certified, and told apart; a
  // root the doubles knew only to a few digits (3.7001953125 for 3.7 beside
  // terms of 10^12) or a few units of the last place (0.9999999999999998
  // for 1) comes to its nearest doubles.
  std::vector<double> y = polish_in_balls(balanced, x, budget);
  if (y == x) return solution;
  CertifiedSolution there = certify_solution(balanced, y, bits, budget);
  if (!there.smale_certified) return solution;
  if (solution.smale_certified && !(enclosure_width(there) <= enclosure_width(solution))) return solution;
  x = std::move(y);
  return there;
}

// Endpoints that met where F is rounding alone, each off the real line: one
// multiple root, or simple roots closer than doubles tell apart (four
// within 4 of 7480). The real part of each endpoint and of their mean
// `centre` is certified on its own (after Newton in balls): when none is,
// they are a multiple root, left to the caller; otherwise the distinct
// certified roots are the cluster's solutions (added to `kept` unless
// seen), provided they are at least as many as the endpoints one run
// brought there: a simple root is the end of one path, so fewer means
// roots the paths met but doubles did not resolve, and the call fails
// rather than drop them. Returns whether the cluster was resolved.
// `run_starts`: where each run's endpoints begin.
bool resolve_cluster(const std::vector<GbPoly>& system, const std::vector<GbPoly>& balanced,
                     const ScaledSystem& scaled, const CompiledSystem& compiled, const ComplexPoint& centre,
                     const std::vector<std::pair<size_t, ComplexPoint>>& members,
                     const std::vector<size_t>& run_starts, uint32_t bits, Budget* budget, DistinctSolutions& kept) {
  // Several runs' ends at one simple root that doubles resolve (a complex
  // one) are no such cluster.
  if (std::any_of(members.begin(), members.end(), [&](const std::pair<size_t, ComplexPoint>& m) {
        return root_kind(compiled, m.second, false) == RootKind::Simple;
      })) {
    return false;
  }
  std::vector<CertifiedSolution> resolved;
  const auto certify_real_part = [&](const ComplexPoint& z) {
    std::vector<double> x(z.size());
    for (size_t k = 0; k < x.size(); ++k) x[k] = scaled.unscaled(z[k].re, k);
    CertifiedSolution s = certify_or_polish(balanced, x, bits, budget);
    if (!s.smale_certified ||
        std::any_of(resolved.begin(), resolved.end(), [&](const CertifiedSolution& r) { return one_root(r, s, 0.0, scaled.scales); })) {
      return;
    }
    s.max_residual = exact_point_residual(system, x, budget);
    resolved.push_back(std::move(s));
  };
  std::map<size_t, size_t> per_run;  // endpoints of each run in the cluster
  for (const auto& [index, member] : members) {
    certify_real_part(member);
    ++per_run[static_cast<size_t>(std::upper_bound(run_starts.begin(), run_starts.end(), index) - run_starts.begin())];
  }
  certify_real_part(centre);
  if (resolved.empty()) return false;
  for (const auto& [run, count] : per_run) {
    if (resolved.size() < count) throw homotopy_path_failed(kReasonCorrector);
  }
  for (CertifiedSolution& r : resolved) {
    if (!kept.seen(r)) kept.add(std::move(r));
  }
  return true;
}

// The real solutions among the endpoints of `paths`, found in the
// variables of `scaled`, certified, added to `kept` unless one root with a
// solution there. With `singular`, also whether an endpoint, real or not,
// is a root where F's Jacobian is singular.
// An end dropped as no real solution must be near a root
// (end_near_a_root), or the call fails: it stood for a root that a path
// lost. With `counted` (a small system's exact count stands behind the
// ends) only ends settled as simple roots are held to it, and to the proof
// of a simple root: the count vouches for the clusters of multiple roots
// (two double roots 10^-3 apart at 10^8, nearly a fourfold root, leave ends
// 3·10^-5 of their size off the line), not for an end that Newton with
// exact residuals took for a complex root while the one real root went
// unreached, matching a count of 1 (F small against its terms there).
// With `nonreal_roots`, also how many ends not returned are simple roots
// (settled, or Newton's step rounding alone) off the real line.
void real_solutions(const std::vector<GbPoly>& system, const ScaledSystem& scaled, TrackedPaths& paths,
                    const HomotopyOpts& opts, Budget* budget, HomotopyStats& counts, bool counted,
                    DistinctSolutions& kept, bool* singular = nullptr, bool* jumped = nullptr,
                    size_t* nonreal_roots = nullptr) {
  // The ends of one run reach each simple root once: two of them certified
  // at one simple root mean a path jumped, and a root is missing (four
  // roots 10^-3 apart at 1 came back as two). Only one run's ends tell.
  const bool one_run = paths.run_starts.size() <= 1;
  const size_t first_kept = kept.solutions().size();
  // Which of this call's kept solutions came from ends a small system's run
  // settled as distinct simple roots.
  std::vector<bool> kept_settled;
  // Ends just off the real line, looked at once every real end has been.
  // With whether it settled as a simple root, and whether it is a simple root's.
  std::vector<std::tuple<ComplexPoint, bool, bool>> off_line;
  const CompiledSystem compiled(scaled.system);
  const std::vector<GbPoly> balanced = balanced_equations(system);
  const uint32_t region_bits = std::max(opts.certify_prec_bits, kRegionPrecision);
  const auto drop = [&](const ComplexPoint& end, bool settled_end, uint64_t& counter) {
    ++counter;
    if ((!counted || settled_end) && !end_near_a_root(scaled.system, compiled, end, budget, counted && settled_end)) {
      throw homotopy_path_failed(kReasonCorrector);
    }
  };
  for (auto& [end, converging, multiple, members, first] : root_clusters(compiled, std::move(paths.endpoints), opts, budget, paths.settled)) {
    // An end settled as a simple root under Newton with exact residuals is
    // one, whatever the doubles' residual says there (a coordinate 0 beside
    // 5·10^5, where every term holding it vanishes) and whether alpha
    // certifies it or not.
    // A settled end with an imaginary part above the rounding of its size
    // is a complex root, whose real part is none (3·10^-5 off the line
    // beside roots of 10^6).
    const bool settled_here = !multiple && first < paths.settled.size() && paths.settled[first];
    const bool settled = settled_here && std::all_of(end.begin(), end.end(), [&](const Complex& c) {
                           return std::fabs(c.im) <= kSettledImaginary * std::max(1.0, largest_modulus(end));
                         });
    if (multiple && resolve_cluster(system, balanced, scaled, compiled, end, members, paths.run_starts, region_bits, budget,
                                    kept)) {
      continue;
    }
    // A multiple root is known only to within its cluster, off the real
    // line by as much as along it (2·10^-5 of 10^8 by a double root there):
    // it is real when F is rounding alone at the cluster's real part, which
    // Newton, slow and erratic there, would not better.
    if (singular != nullptr && !*singular) *singular = singular_root(compiled, end);
    std::vector<double> real_part(end.size());
    for (size_t k = 0; k < end.size(); ++k) real_part[k] = end[k].re;
    const bool real_multiple =
        multiple && relative_residual(compiled, real_complex_point(real_part)) <= kRoundingLevel;
    std::optional<std::vector<double>> z = real_multiple ? std::optional(real_part) : real_point(end);
    if (!z && near_real(end)) {
      off_line.emplace_back(end, settled_here, !multiple && (settled_here || root_kind(compiled, end, converging) == RootKind::Simple));
      continue;
    }
    if (!z) {
      if (nonreal_roots != nullptr && !multiple && (settled_here || root_kind(compiled, end, converging) == RootKind::Simple)) {
        ++*nonreal_roots;
      }
      drop(end, settled_here, counts.nonreal);
      continue;
    }
    charge(budget, compiled.cost());
    std::optional<std::vector<double>> refined =
        real_multiple || settled ? z : newton_refine(compiled, *z, opts.refine_tol, opts.max_newton_iters);
    if (!refined && settled) refined = z;
    if (!refined) {
      drop(end, settled_here, counts.refine_failed);
      continue;
    }
    std::vector<double> x(refined->size());
    for (size_t k = 0; k < x.size(); ++k) x[k] = scaled.unscaled((*refined)[k], k);
    // Newton in balls only where the point looks like a root in doubles:
    // ends that are no root (the many of a system whose paths wander)
    // would pay eight ball steps each for nothing.
    const bool looks_like_root = converging || settled || rounding_residual(compiled, *refined) < opts.refine_tol;
    CertifiedSolution solution = looks_like_root ? certify_or_polish(balanced, x, region_bits, budget)
                                                 : certify_solution(balanced, x, region_bits, budget);
    // A real point is a solution when F vanishes there against the size of
    // its terms, when Newton still closed in on it (a multiple root at 0,
    // where every term of x² vanishes with F), or when alpha proves a simple
    // root by it (a zero coordinate met as noise: 3·x·y + y² at y = 10^-24
    // is 1 against its terms however small y is). The tracker's residual
    // counts terms below 1 as 1: far below 1 in the scaled variables
    // (solutions over many decades) it passed real Newton's last point
    // between a complex pair (3 ± 0.001i)·10^-7 as two real solutions.
    if (!(looks_like_root || solution.smale_certified)) {
      drop(end, settled_here, counts.refine_failed);
      continue;
    }
    // Certified first: whether two close points are two roots is the
    // certificates' to say.
    // Two ends settled as simple roots are two roots (exact Newton closed in
    // on each quadratically, and they differ beyond their last places): the
    // distance by which uncertified points are merged would drop one of two
    // roots 2·10^-6 of their size apart that alpha does not separate.
    const std::optional<size_t> match = kept.match(solution);
    const bool apart = match && settled && *match >= first_kept && kept_settled[*match - first_kept] &&
                       !(solution.smale_certified && kept.solutions()[*match].smale_certified);
    if (match && !apart) {
      ++counts.duplicates;
      if (jumped != nullptr && one_run && solution.smale_certified && *match >= first_kept &&
          kept.solutions()[*match].smale_certified) {
        *jumped = true;
      }
      continue;
    }
    solution.max_residual = exact_point_residual(system, x, budget);
    kept.add(std::move(solution));
    kept_settled.resize(kept.solutions().size() - first_kept, false);
    kept_settled.back() = settled;
  }
  // Beside a multiple root a simple real root's end keeps an imaginary part
  // above the realness test (1.001 beside a double root at 1): its real
  // part is taken when alpha certifies a real root there that no real end
  // reached. The complex roots next to a real one (x^20000 − 2) fall within
  // its region and cost nothing.
  for (const auto& [end, settled_end, a_root] : off_line) {
    std::vector<double> x(end.size());
    for (size_t k = 0; k < x.size(); ++k) x[k] = scaled.unscaled(end[k].re, k);
    CertifiedSolution probe;
    probe.coordinates = x;
    const bool nonreal_root = nonreal_roots != nullptr && a_root;
    if (kept.match(probe)) {
      if (nonreal_root) ++*nonreal_roots;
      ++counts.nonreal;
      continue;
    }
    CertifiedSolution there = certify_or_polish(balanced, x, region_bits, budget);
    if (!there.smale_certified) {
      if (nonreal_root) ++*nonreal_roots;
      drop(end, settled_end, counts.nonreal);
      continue;
    }
    if (kept.match(there)) {
      if (nonreal_root) ++*nonreal_roots;
      ++counts.nonreal;
      continue;
    }
    there.max_residual = exact_point_residual(system, x, budget);
    kept.add(std::move(there));
  }
}

bool near_a_root(const ScaledSystem& scaled, const CertifiedSolution& s, Budget* budget) {
  if (s.smale_certified) return true;
  std::vector<double> z(s.coordinates.size()), floored(z.size());
  double size = 1.0;
  for (size_t k = 0; k < z.size(); ++k) {
    z[k] = std::ldexp(s.coordinates[k], -static_cast<int>(scaled.scales[k]));
    size = std::max(size, std::fabs(z[k]));
  }
  for (size_t k = 0; k < z.size(); ++k) floored[k] = std::max(std::fabs(z[k]), kUncertifiedReach * size);
  const std::vector<double> values = residual_in_balls(scaled.system, z, budget).values;
  const std::vector<double> magnitudes = residual_in_balls(scaled.system, floored, budget).magnitudes;
  bool at_rounding = true;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!(std::fabs(values[i]) <= kRootResidual * magnitudes[i])) return false;
    at_rounding = at_rounding && std::fabs(values[i]) <= kRoundingResidual * magnitudes[i];
  }
  // Small against its terms is not yet near a root: a proof that no root
  // lies within the reach is the last word. Only where F is as small as
  // rounding lets it be may the point be one of a root of high
  // multiplicity, and the reach that of such a root.
  ComplexPoint point(z.size());
  for (size_t k = 0; k < z.size(); ++k) point[k] = Complex{z[k], 0.0};
  return !no_root_within(scaled.system, point, (at_rounding ? kMultiplePointReach : kUncertifiedReach) * size,
                         budget);
}

// The path count of the first start system against the budget, before
// anything else is done (BezoutBudgetExceeded).
void check_path_budget(const std::vector<GbPoly>& system, const HomotopyOpts& opts) {
  uint64_t bezout = 1;
  for (const GbPoly& f : system) {
    const uint64_t d = std::max<uint64_t>(gbpoly_total_degree(f), 1);
    if (bezout > UINT64_MAX / d) throw homotopy_budget_exceeded(UINT64_MAX);
    bezout *= d;
  }
  const uint64_t count = prefer_polyhedral_start(system) ? mixed_volume_2d(system).value_or(bezout) : bezout;
  if (count > opts.max_bezout_paths) throw homotopy_budget_exceeded(count);
}

// The solutions as returned: enclosures at the caller's precision, a
// certified coordinate whose enclosure holds 0 at 0.0, sorted.
std::vector<CertifiedSolution> finished(std::vector<CertifiedSolution> solutions, const std::vector<GbPoly>& system,
                                        const HomotopyOpts& opts, Budget* budget) {
  if (opts.certify_prec_bits < kRegionPrecision) {
    for (CertifiedSolution& s : solutions) {
      for (size_t k = 0; k < s.enclosures.size(); ++k) {
        // Re-centred at the coordinate, the ball still holds the old one.
        const std::optional<ArbBall> reach =
            ArbBall::sub(s.enclosures[k].clone(), ArbBall::from_f64(s.coordinates[k], kRegionPrecision)).abs();
        s.enclosures[k] = ArbBall(s.coordinates[k], reach ? reach->hi_f64() : INFINITY, opts.certify_prec_bits);
      }
    }
  }
  // A certified coordinate whose enclosure holds 0 comes to 0.0, not to the
  // noise Newton left there (4.4e-323, -1.9e-47), which would otherwise
  // order the solutions; the enclosures, which hold the root, stay.
  for (CertifiedSolution& s : solutions) {
    if (!s.smale_certified) continue;
    bool moved = false;
    for (size_t k = 0; k < s.coordinates.size(); ++k) {
      if (s.coordinates[k] != 0.0 && s.enclosures[k].contains_zero()) {
        s.coordinates[k] = 0.0;
        moved = true;
      }
    }
    if (moved) s.max_residual = exact_point_residual(system, s.coordinates, budget);
  }
  std::stable_sort(solutions.begin(), solutions.end(), precedes);
  return solutions;
}

// One equation in one variable: its real roots are isolated exactly, each
// with its multiplicity, so none is lost and none is made up, and each is
// certified at its nearest double (a simple one after Newton in balls); a
// multiple root comes back once, uncertified, as from the paths. Roots
// closer together than the doubles' spacing share their nearest double,
// where no alpha certificate holds and Newton may reach the neighbour: each
// comes back at that double, uncertified, with the exact isolating
// interval as its enclosure (disjoint from its neighbour's at 128 bits).
// Absent where the isolation does not answer (the paths then solve it).
std::optional<std::vector<CertifiedSolution>> univariate_solutions(const std::vector<GbPoly>& system,
                                                                   const HomotopyOpts& opts, Budget* budget) {
  if (system.size() != 1) return std::nullopt;
  const std::optional<std::vector<RealRootNear>> roots = real_roots_as_doubles(system[0], budget);
  if (!roots) return std::nullopt;
  const std::vector<GbPoly> balanced = balanced_equations(system);
  const uint32_t bits = std::max(opts.certify_prec_bits, kRegionPrecision);
  std::vector<CertifiedSolution> out;
  for (size_t i = 0; i < roots->size(); ++i) {
    const RealRootNear& root = (*roots)[i];
    std::vector<double> x{root.value};
    const bool shared = (i > 0 && (*roots)[i - 1].value == root.value) ||
                        (i + 1 < roots->size() && (*roots)[i + 1].value == root.value);
    CertifiedSolution s;
    if (shared) {
      BigRat middle = root.lo + root.hi, half = root.hi - root.lo;
      middle *= BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}));
      half *= BigRat(BigInt(int64_t{1}), BigInt(int64_t{2}));
      ArbBall enclosure = ArbBall::from_rational(middle, bits);
      enclosure.add_to_radius(half);
      s.coordinates = x;
      s.enclosures.push_back(std::move(enclosure));
    } else {
      s = root.multiplicity == 1 ? certify_or_polish(balanced, x, bits, budget)
                                 : certify_solution(balanced, x, bits, budget);
    }
    s.max_residual = exact_point_residual(system, x, budget);
    out.push_back(std::move(s));
  }
  return out;
}

// The solutions of `system` at the scales its coefficients suggest, and at
// scales moved where paths are lost.
std::vector<CertifiedSolution> solve_in_place(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                              Budget* budget, HomotopyStats& counts) {
  // Tracking and refinement see the scaled system (solutions of size about
  // 1); the certificate sees the balanced equations in the caller's
  // variables (the same solutions; alpha's norms then measure the system,
  // not the size of its coefficients) and tells duplicates from distinct
  // roots there; the residual is the caller's.
  // A path that every run loses may head for a root far from the others,
  // where scales chosen for all of them together suit it badly (10^11
  // beside 10^-6: it stops near 10^9). The system is solved again at scales
  // moved towards where it stopped, and each real solution found there that
  // is certified simple and new is one the lost paths were heading for.
  // When the attempts bring as many such roots as the last run lost paths,
  // every path is accounted for; otherwise the call fails with the lost
  // path's error, and so does any uncertified solution among them. Only
  // certified new roots are taken: at the moved scales roots far below them
  // are not told apart, nor told from points near them.
  const ScaledSystem scaled(system);
  check_path_budget(scaled.system, opts);
  if (std::optional<std::vector<CertifiedSolution>> roots = univariate_solutions(system, opts, budget)) {
    return finished(std::move(*roots), system, opts, budget);
  }
  refuse_common_factor(system);
  // A small system's exact basis says whether its solutions are finitely
  // many (a curve, reduced or not, is refused) and how many they are with
  // their multiplicities, which every run's finite paths must come to.
  std::optional<FiniteCount> exact_count;
  if (bezout_product(scaled.system) <= kExactCountPaths) exact_count = exact_shape(system, budget).count;
  TrackedPaths paths;
  SettledRoots settled;
  const CompiledSystem tracking(scaled.system);
  // A larger system of the projective start whose exact count is within
  // reach and below its paths: when its regular ends alone, tracked without
  // the endgame, are as many distinct simple roots as the count with
  // multiplicities, they are all its finite solutions, and the paths to
  // infinity need no endgame (cyclic-6: 564 of 720 paths end on curves at
  // infinity, where the loops cost seconds and some never close, which
  // failed every run). Otherwise the runs go on as for any larger system.
  // Its basis also refuses a curve at once (bounded_finite_count), and
  // its count is what a projective run's ends must come to.
  bool counted = exact_count.has_value();
  const uint64_t every_path = bezout_product(scaled.system);
  const std::optional<FiniteCount> count =
      counted ? std::nullopt : bounded_finite_count(system, every_path, budget);
  if (count && !prefer_polyhedral_start(scaled.system) && count->with_multiplicity < every_path) {
    TrackedPaths regular = track_every_path(scaled.system, opts, budget, counts, false, false);
    std::vector<ComplexPoint> simple;
    std::vector<bool> settled_ends;
    if (regular.endpoints.size() == count->with_multiplicity &&
        ends_are_the_roots(scaled, tracking, regular.endpoints, *count, opts, budget, simple, settled_ends)) {
      paths.projective = true;
      paths.run_starts.push_back(0);
      paths.endpoints = std::move(regular.endpoints);
      paths.settled = std::move(settled_ends);
      counted = true;
    }
  }
  const std::optional<LostPath> lost =
      counted && !exact_count ? std::nullopt
                              : track_until_none_is_lost(scaled, tracking, opts, exact_count, budget, counts, paths,
                                                         settled, count ? &*count : nullptr);
  bool singular = false, jumped = false;
  DistinctSolutions kept(opts.dedup_tol, scaled.scales);
  size_t nonreal_roots = 0;
  real_solutions(system, scaled, paths, opts, budget, counts, counted, kept, &singular, &jumped, &nonreal_roots);
  if (jumped) throw homotopy_path_failed(kReasonCorrector);
  // Fewer roots than the exact count with multiplicities may be multiple
  // roots, or simple roots lost: paths into multiple points that left a
  // simple root beside them unreached (four of an 81-path product of
  // lines), or ends on one equation's curve where the other cancels to
  // rounding against its terms, which no proof keeps from being roots,
  // returned in place of the simple ones (points of g = 0 for (−2g + h,
  // g)). The exact count of simple solutions tells: a run that proved fewer
  // simple roots, real and complex, does not answer. Formed only then: a
  // run whose ends are all simple roots has them all.
  const FiniteCount* known = exact_count ? &*exact_count : count ? &*count : nullptr;
  if (known != nullptr && !lost && kept.solutions().size() + nonreal_roots < known->with_multiplicity) {
    const size_t certified = static_cast<size_t>(std::count_if(
        kept.solutions().begin(), kept.solutions().end(), [](const CertifiedSolution& s) { return s.smale_certified; }));
    if (certified + nonreal_roots < known->simple_at_least(system, budget)) throw homotopy_path_failed(kReasonCorrector);
  }
  // A path that ends at a singular root or is lost may have met a curve of
  // solutions rather than a multiple root or a far one: the exact basis
  // tells (a small system's has already), and is formed only then.
  if (!exact_count && (singular || lost) && exact_shape(system, budget).no_solution) return {};
  // The run whose points are the answer (the first attempt's, or a later
  // one's that lost nothing).
  const ScaledSystem* answered = &scaled;
  std::optional<ScaledSystem> at;
  if (lost) {
    size_t missing = lost->count;
    at = scaled;
    ComplexPoint stop = lost->stop;
    bool complete = false;
    // A small system's roots are all found when the simple ones settled by
    // every run so far are as many as its finite solutions.
    const auto every_root_settled = [&] {
      return exact_count && settled.size() == exact_count->with_multiplicity;
    };
    for (uint32_t attempt = 0; attempt < kRescaledAttempts && missing > 0 && !every_root_settled(); ++attempt) {
      std::optional<std::vector<int64_t>> moved = scales_towards(*at, stop);
      if (!moved) break;
      at = ScaledSystem(system, std::move(*moved));
      TrackedPaths more;
      const CompiledSystem moved_tracking(at->system);
      const std::optional<LostPath> again =
          track_until_none_is_lost(*at, moved_tracking, opts, exact_count, budget, counts, more, settled,
                                   count ? &*count : nullptr);
      DistinctSolutions found(opts.dedup_tol, at->scales);
      real_solutions(system, *at, more, opts, budget, counts, exact_count.has_value(), found);
      if (!again) {
        // This attempt lost nothing: its points are the answer, with the
        // first attempt's certified roots it did not meet (each a proven
        // root of its own).
        for (CertifiedSolution& s : std::move(kept).take()) {
          if (s.smale_certified && !found.seen(s)) found.add(std::move(s));
        }
        kept = std::move(found);
        answered = &*at;
        complete = true;
        break;
      }
      for (CertifiedSolution& s : std::move(found).take()) {
        if (!s.smale_certified || missing == 0 || kept.seen(s)) continue;
        kept.add(std::move(s));
        --missing;
      }
      stop = again->stop;
    }
    if (!complete && every_root_settled()) {
      // Each root's real solution is found at the scales it was settled at;
      // a real root that does not come back certified fails the call.
      DistinctSolutions found(opts.dedup_tol, scaled.scales);
      for (auto& [scales, roots] : settled.by_scales()) {
        const ScaledSystem there(system, scales);
        const size_t found_here = roots.size();
        TrackedPaths ends{std::move(roots), {}, {0}, {}, false, std::vector<bool>(found_here, true)};
        real_solutions(system, there, ends, opts, budget, counts, true, found);
      }
      for (const std::vector<double>& x : settled.real_roots()) {
        CertifiedSolution probe;
        probe.coordinates = x;
        const std::optional<size_t> home = found.match(probe);
        if (!home || !found.solutions()[*home].smale_certified) throw lost->error;
      }
      kept = std::move(found);
      answered = &scaled;
      complete = true;
    }
    // An uncertified point beside a lost path may be a multiple root or no
    // root at all (real Newton between a complex pair), which only a run
    // that lost nothing would have told.
    const bool all_certified = std::all_of(kept.solutions().begin(), kept.solutions().end(),
                                           [](const CertifiedSolution& s) { return s.smale_certified; });
    if (!complete && (missing > 0 || !all_certified)) throw lost->error;
  }
  // A larger system's points that alpha does not certify may lie on a curve
  // of solutions rather than be multiple roots: three products of planes
  // through one line end 80 to 116 paths along it, where the Jacobian is
  // singular only to within rounding, so no end is flagged singular. Before
  // they are returned, the basis its count did not reach is formed within a
  // larger allowance (a few seconds at most), which refuses a curve.
  if (!exact_count && !count &&
      std::any_of(kept.solutions().begin(), kept.solutions().end(),
                  [](const CertifiedSolution& s) { return !s.smale_certified; })) {
    (void)bounded_finite_count(system, every_path, budget, kCurveCheckWork);
  }
  // An uncertified point is a root within its own reach, or a path went
  // astray and the call fails rather than return it.
  for (const CertifiedSolution& s : kept.solutions()) {
    if (!near_a_root(*answered, s, budget)) throw homotopy_path_failed(kReasonCorrector);
  }
  return finished(std::move(kept).take(), system, opts, budget);
}

// Significant bits kept of a centre: a translation by it stays exact and
// its coefficients short.
constexpr int64_t kCentreBits = 24;
// The work per path within which the basis for a centre is formed (more
// than for a count: only a call that lost a path pays it).
constexpr uint64_t kCentreWorkPerPath = 100'000;

// c rounded to kCentreBits significant bits, exactly (0 stays 0).
BigRat short_dyadic(const BigRat& c) {
  if (c.sign() == 0) return c;
  const int64_t top = static_cast<int64_t>(std::floor(log2_size(c)));
  BigRat scaled = c * power_of_two(kCentreBits - top);
  // floor(scaled + 1/2)
  BigInt twice = scaled.numerator();
  twice *= BigInt(int64_t{2});
  twice += scaled.denominator();
  BigInt below = scaled.denominator();
  below *= BigInt(int64_t{2});
  return BigRat(BigInt::fdiv(twice, below)) * power_of_two(top - kCentreBits);
}

// Where the system's finite solutions lie together: their mean (the
// trace of each variable's multiplication over the exact quotient), to
// kCentreBits bits; absent for a system of more than kExactCountPaths
// paths, where the basis is out of reach, the solutions are none, or the
// mean is the origin.
std::optional<std::vector<BigRat>> centre_of_solutions(const std::vector<GbPoly>& system, Budget* budget) {
  const uint64_t paths = bezout_product(system);
  // A larger system's second attempt would cost as much as its first
  // (seconds for a hundred paths) for roots that seldom cluster so.
  if (paths > kExactCountPaths) return std::nullopt;
  const std::optional<FiniteCount> count =
      bounded_finite_count(system, paths > UINT64_MAX / 10 ? UINT64_MAX : paths * (kCentreWorkPerPath / kCountWorkPerPath),
                           budget);
  if (!count || count->with_multiplicity == 0) return std::nullopt;
  std::optional<std::vector<BigRat>> centre = count->centroid(budget);
  if (!centre) return std::nullopt;
  bool moved = false;
  for (BigRat& c : *centre) {
    c = short_dyadic(c);
    moved = moved || c.sign() != 0;
  }
  if (!moved) return std::nullopt;
  return centre;
}

// The system in u with x_k = c_k + u_k, exactly.
std::vector<GbPoly> translated(const std::vector<GbPoly>& system, const std::vector<BigRat>& centre) {
  const size_t n = centre.size();
  std::vector<GbPoly> shifted;  // u_k + c_k
  for (size_t k = 0; k < n; ++k) shifted.push_back(GbPoly::add(GbPoly::variable(n, k), GbPoly::constant(centre[k], n)));
  std::map<std::pair<size_t, uint32_t>, GbPoly> powers;
  const auto power = [&](size_t k, uint32_t e) -> const GbPoly& {
    auto it = powers.find({k, e});
    if (it != powers.end()) return it->second;
    GbPoly p = GbPoly::constant(BigRat(BigInt(int64_t{1})), n);
    for (uint32_t i = 0; i < e; ++i) p = GbPoly::mul(p, shifted[k]);
    return powers.emplace(std::pair{k, e}, std::move(p)).first->second;
  };
  std::vector<GbPoly> out;
  for (const GbPoly& p : system) {
    GbPoly sum(n);
    for (size_t t = 0; t < p.term_count(); ++t) {
      GbPoly term = GbPoly::constant(p.coefficient(t), n);
      const ExponentView e = p.exponents(t);
      for (size_t k = 0; k < n; ++k) {
        if (e[k] != 0) term = GbPoly::mul(term, power(k, e[k]));
      }
      sum = GbPoly::add(sum, term);
    }
    out.push_back(std::move(sum));
  }
  return out;
}

}  // namespace

// A call that lost a path may have met roots clustered far from the
// origin (line intersections within tens of each other near x = 10^5):
// scaling alone puts them within 10^-4 of each other at size 1, where paths
// cross and jump. The system is then solved again about the mean of its
// solutions, x = c + u with c exact, and each solution found there is
// certified again at its double in the caller's variables: a point is
// returned only as a proven root, by alpha there or by the enclosure of the
// point the translated system proved. When that attempt also loses a
// path, returns a point it did not certify (a multiple root, or a simple
// one alpha could not prove), or two of its roots meet in the caller's
// doubles, the first error stands.
std::vector<CertifiedSolution> solve_homotopy_system(const std::vector<GbPoly>& system, const HomotopyOpts& opts,
                                                     Budget* budget, HomotopyStats* stats) {
  HomotopyStats local;
  HomotopyStats& counts = stats != nullptr ? *stats : local;
  try {
    return solve_in_place(system, opts, budget, counts);
  } catch (const HomotopyError& error) {
    if (error.kind() != HomotopyErrorKind::PathTrackerFailed || system.size() < 2) throw;
    const std::optional<std::vector<BigRat>> centre = centre_of_solutions(system, budget);
    if (!centre) throw;
    std::vector<CertifiedSolution> around;
    try {
      around = solve_in_place(translated(system, *centre), opts, budget, counts);
    } catch (const HomotopyError&) {
      throw error;
    }
    const std::vector<GbPoly> balanced = balanced_equations(system);
    const uint32_t bits = std::max(opts.certify_prec_bits, kRegionPrecision);
    DistinctSolutions kept(opts.dedup_tol, ScaledSystem(system).scales);
    for (const CertifiedSolution& s : around) {
      std::vector<double> x(s.coordinates.size());
      for (size_t k = 0; k < x.size(); ++k) x[k] = coefficient_f64((*centre)[k] + exact_double(s.coordinates[k]));
      if (!s.smale_certified) throw error;
      CertifiedSolution there = certify_or_polish(balanced, x, bits, budget);
      if (!there.smale_certified) {
        // The caller's doubles are too coarse for alpha here (a root at 10^5
        // whose neighbours are near), but the translated system proved a
        // root within its enclosure about the exact point c + u: the ball
        // about x that holds that enclosure holds the root. Alpha is the
        // translated system's, which translation leaves as it is.
        there.smale_alpha = s.smale_alpha;
        there.smale_certified = true;
        there.enclosures.clear();
        for (size_t k = 0; k < x.size(); ++k) {
          BigRat offset = (*centre)[k] + exact_double(s.coordinates[k]) - exact_double(x[k]);
          const double reach = (s.enclosures[k].rad_f64() + coefficient_f64(offset.abs())) * (1 + 0x1p-50);
          there.enclosures.emplace_back(x[k], reach, bits);
        }
      }
      if (!there.smale_certified || kept.seen(there)) throw error;
      there.max_residual = exact_point_residual(system, x, budget);
      kept.add(std::move(there));
    }
    return finished(std::move(kept).take(), system, opts, budget);
  }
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
