#include "core/solver/projective_homotopy.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/solver/path_tracker.hpp"

namespace quorvane {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The endgame's zone: paths are tracked plainly up to t = 1 − kEndgameStart,
// and the endgame's loops start at that radius.
constexpr double kEndgameStart = 0.1;
// The endgame's first loops are at this radius.
constexpr double kLoopStart = 0.1 / 16;
// Each next radius is this share of the last.
constexpr double kEndgameRatio = 0.25;
// Below this radius the samples of a singular end are as noisy as its
// estimate (a cycle of 2 moves the point by √r, known to the corrector's
// tolerance over √r): the endgame gives up.
constexpr double kEndgameSmallest = 1e-9;
// Samples per loop. The trapezoid rule over c loops is exact up to terms of
// order (r/R)^8 of the path's Puiseux series, R the distance to the nearest
// other branch point of the homotopy.
constexpr size_t kLoopSamples = 8;
// Loops before a path that has not closed is given up at this radius.
constexpr uint32_t kMaxCycle = 8;
// A loop has closed when it ends within this share of the distance its
// samples went from its start (the branches of a cycle c > 1 are as far
// apart as the samples go), or within the rounding of the point.
constexpr double kLoopClosure = 1e-2;
constexpr double kClosureRounding = 1e-13;
// Two radii agree within this share of the point, or within a few times the
// loops' own closing error (the accuracy of the samples).
constexpr double kEndgameAgreement = 1e-10;
constexpr double kNoiseMultiple = 8;
// An estimate known no better than this share of the point is no end: the
// loops were noise (a path among close roots at a radius that cannot part
// them).
constexpr double kEndgameTrust = 1e-5;
// H(·, 1) against the size of its terms at an end: a multiple root met to
// 10^-5 of its size leaves 10^-10 and less; a loop's mean that is no end
// (below) leaves 10^-6.
constexpr double kEndResidual = 1e-9;
// An end whose estimates' homogenising coordinate falls below this share of
// the point, halving from one radius to the next, is at infinity.
constexpr double kInfinityShare = 1e-6;
// The largest step in the parameter of a loop's arc (an eighth of the loop)
// and of a radial stretch (a factor of 4 in the radius).
constexpr double kArcStep = 0.5;
// Newton at t = 1: an end is regular when within kPolishIterations steps a
// step falls below kRegularStep of the point, or the steps end within
// kRoundingSteps times the reach of rounding where that is below
// kRegularReach of the point.
constexpr double kRegularReach = 1e-8;
constexpr double kRoundingSteps = 64;
constexpr double kRegularStep = 1e-11;
constexpr uint64_t kPolishIterations = 8;
// The descent of a path that stops short of t = 1: 1 − t shrinks by this
// factor a stretch, down to this.
constexpr double kDescentRatio = 1.0 / 64;
constexpr double kDescentSmallest = 1e-15;
// A path closing in on a regular root moves like 1 − t: Newton's move from
// its point is about a 64th of its last stretch, and within this share of
// it when the path closes in.
constexpr double kClosingShare = 0.125;
// How far from its end a point the tracker reached at t = 1 may be, when
// neither Newton nor the endgame settles it: about a double root's
// rounding reach.
constexpr double kReachedAccuracy = 1e-6;
// Units of the last place of each term that rounding may cost an equation.
constexpr double kRoundingUnits = 4;

Complex exp_i(double theta) { return Complex{std::cos(theta), std::sin(theta)}; }

// |re| + |im|: the size a term contributes to a magnitude, as PolyBatch counts it.
double term_size(Complex c) { return std::fabs(c.re) + std::fabs(c.im); }

// The projective homotopy along a path of its parameter: a real stretch
// t = t0 + τ·(t1 − t0), a radial one t = 1 − r0·(r1/r0)^τ (even steps in
// log r), or an arc t = 1 − r·e^(i(θ0 + τ·Δθ)); τ runs from 0 to 1, so the
// tracker sees an ordinary homotopy.
class ParameterPath final : public Homotopy {
 public:
  enum class Kind { Stretch, Radial, Arc };

  static ParameterPath stretch(const ProjectiveHomotopy& h, double t0, double t1) {
    return ParameterPath(h, Kind::Stretch, t0, t1);
  }
  static ParameterPath radial(const ProjectiveHomotopy& h, double r0, double r1) {
    return ParameterPath(h, Kind::Radial, r0, r1);
  }
  static ParameterPath arc(const ProjectiveHomotopy& h, double r, double theta0, double dtheta) {
    ParameterPath p(h, Kind::Arc, theta0, dtheta);
    p.radius_ = r;
    return p;
  }

  size_t size() const noexcept override { return h_.size(); }
  void value(const ComplexPoint& x, double tau, std::vector<Complex>& out,
             std::vector<double>* magnitude = nullptr) const override {
    h_.value(x, at(tau), out, magnitude);
  }
  void jacobian(const ComplexPoint& x, double tau, ComplexMatrix& out) const override {
    h_.jacobian(x, at(tau), out);
  }
  void t_derivative(const ComplexPoint& x, double tau, std::vector<Complex>& out) const override {
    h_.t_derivative(x, out);
    const Complex rate = speed(tau);
    for (Complex& v : out) v = v * rate;
  }
  uint64_t cost() const noexcept override { return h_.cost(); }
  bool starts_at_start_system() const noexcept override { return kind_ == Kind::Stretch && a_ == 0.0; }

 private:
  ParameterPath(const ProjectiveHomotopy& h, Kind kind, double a, double b) : h_(h), kind_(kind), a_(a), b_(b) {}

  Complex at(double tau) const {
    switch (kind_) {
      case Kind::Stretch:
        return Complex{tau == 1.0 ? b_ : a_ + tau * (b_ - a_), 0.0};
      case Kind::Radial:
        return Complex{1.0 - (tau == 1.0 ? b_ : a_ * std::pow(b_ / a_, tau)), 0.0};
      case Kind::Arc:
        return Complex{1.0, 0.0} - scale(radius_, exp_i(a_ + tau * b_));
    }
    return Complex{};
  }
  Complex speed(double tau) const {
    switch (kind_) {
      case Kind::Stretch:
        return Complex{b_ - a_, 0.0};
      case Kind::Radial:
        return Complex{-a_ * std::pow(b_ / a_, tau) * std::log(b_ / a_), 0.0};
      case Kind::Arc:
        return Complex{0.0, -radius_ * b_} * exp_i(a_ + tau * b_);
    }
    return Complex{};
  }

  const ProjectiveHomotopy& h_;
  Kind kind_;
  double a_, b_;
  double radius_ = 0.0;
};

// The options of a stretch of length `length` in t, with the caller's
// steps in t: the tracker's steps are in the stretch's own parameter.
HomotopyOpts stretch_opts(const HomotopyOpts& opts, double length) {
  HomotopyOpts out = opts;
  out.dt_initial = std::min(1.0, opts.dt_initial / length);
  out.dt_min = opts.dt_min / length;
  return out;
}

// The options of the endgame's arcs and radial stretches.
HomotopyOpts endgame_opts(const HomotopyOpts& opts) {
  HomotopyOpts out = opts;
  out.dt_initial = std::max(opts.dt_initial, kArcStep);
  return out;
}

// Newton's step on H(·, 1) at z (rows equilibrated); absent where the
// Jacobian is singular.
std::optional<std::vector<Complex>> newton_step_at_one(const ProjectiveHomotopy& h, const ComplexPoint& z) {
  std::vector<Complex> values;
  ComplexMatrix jacobian;
  h.value(z, Complex{1.0, 0.0}, values);
  h.jacobian(z, Complex{1.0, 0.0}, jacobian);
  for (Complex& v : values) v = -v;
  equilibrate_rows(jacobian, values);
  return solve_complex_dense(std::move(jacobian), std::move(values));
}

// Whether every component of H(·, 1) at z is within `share` of the size of
// its terms (or of 1 when that is more, with `unit_floor`).
bool small_at_one(const ProjectiveHomotopy& h, const ComplexPoint& z, double share, bool unit_floor) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  h.value(z, Complex{1.0, 0.0}, values, &magnitude);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!(modulus(values[i]) <= share * (unit_floor ? std::max(1.0, magnitude[i]) : magnitude[i]))) return false;
  }
  return true;
}

// How far rounding alone can move a regular root of H(·, 1) at z: the
// Newton correction of errors of a few units of the last place of each
// equation's terms (its coefficients' rounding, its evaluation's). A root
// at infinity that rounding leaves 10^-11 off the line w = 0 is no finite
// root however regular Newton finds it. Infinite for a singular Jacobian.
double rounding_reach(const ProjectiveHomotopy& h, const ComplexPoint& z) {
  std::vector<Complex> values;
  std::vector<double> magnitude;
  ComplexMatrix jacobian;
  h.value(z, Complex{1.0, 0.0}, values, &magnitude);
  h.jacobian(z, Complex{1.0, 0.0}, jacobian);
  std::vector<Complex> errors(values.size());
  for (size_t i = 0; i < errors.size(); ++i) {
    // Errors of varied phases, so that they do not cancel in the solve.
    errors[i] = scale(kRoundingUnits * 0x1p-52 * magnitude[i], exp_i(static_cast<double>(i) * 2.399963229728653));
  }
  equilibrate_rows(jacobian, errors);
  const std::optional<std::vector<Complex>> moved = solve_complex_dense(std::move(jacobian), std::move(errors));
  return moved ? largest_modulus(*moved) : std::numeric_limits<double>::infinity();
}

// What Newton on H(·, 1) found from a point: whether it is a regular root,
// and how far from the root the point may be (the last step, or the reach
// of rounding where that is more).
struct PolishAtOne {
  bool regular = false;
  double accuracy = std::numeric_limits<double>::infinity();
};

// Newton on H(·, 1) from z while the steps shrink (at most
// kPolishIterations); z becomes the last point reached. Regular when a
// step falls below kRegularStep of the point, or when the steps end within
// a few times the reach of rounding and that reach is below
// kRegularReach of the point (an ill-conditioned simple root: its steps
// drop at once to the rounding of its evaluation and stay there). A
// multiple root's steps only halve, and rounding reaches far about it.
PolishAtOne polish_at_one(const ProjectiveHomotopy& h, ComplexPoint& z, Budget* budget) {
  double last = std::numeric_limits<double>::infinity();
  bool converged = false;
  PolishAtOne out;
  for (uint64_t k = 0; k < kPolishIterations; ++k) {
    charge(budget, h.cost());
    const std::optional<std::vector<Complex>> delta = newton_step_at_one(h, z);
    if (!delta) return out;
    const double length = largest_modulus(*delta);
    if (!(length < last)) break;  // the rounding's floor, or no root
    last = length;
    for (size_t i = 0; i < z.size(); ++i) z[i] = z[i] + (*delta)[i];
    if (length <= kRegularStep * std::max(1.0, largest_modulus(z))) {
      converged = true;
      break;
    }
  }
  const double size = std::max(1.0, largest_modulus(z));
  const double reach = rounding_reach(h, z);
  out.regular = converged || (reach <= kRegularReach * size && last <= kRoundingSteps * reach);
  out.accuracy = out.regular ? std::max(last, reach) : last;
  return out;
}

// Whether H(·, 1) vanishes at z to within kEndResidual of the size of its
// terms (of 1 below 1). The loops' mean is the constant term of the path's
// Laurent series about t = 1: its end when no branch point lies within the
// loops, but something else when a pair of them does (the path goes round
// both and closes, as if nothing were there), which two radii inside the
// pair agree on all the same.
bool is_root_at_one(const ProjectiveHomotopy& h, const ComplexPoint& z) {
  return small_at_one(h, z, kEndResidual, true);
}

// Whether H(·, 1) at z is the rounding of its terms alone: as much of a
// root as doubles tell, where Newton's step is noise (a double root met
// exactly, as by a path that starts at it and never moves).
bool rounding_alone_at_one(const ProjectiveHomotopy& h, const ComplexPoint& z) {
  return small_at_one(h, z, kRoundingUnits * 0x1p-52, false);
}

// How far Newton on H(·, 1) moves z in a few steps while they shrink (0
// where the Jacobian is singular, at a multiple root met exactly). From an
// estimate of a multiple root it moves about the estimate's error, closing
// in on the root; from the mean of loops that went round a pair of branch
// points between nearby roots (1.000333 among a triple root at 1 and a
// simple one at 1.001, where F is 10^-14 of its terms) it runs off towards
// one of them, far beyond the estimates' agreement.
double newton_reach_at_one(const ProjectiveHomotopy& h, const ComplexPoint& z) {
  ComplexPoint y = z;
  double last = std::numeric_limits<double>::infinity();
  for (uint64_t k = 0; k < kPolishIterations; ++k) {
    const std::optional<std::vector<Complex>> delta = newton_step_at_one(h, y);
    if (!delta) break;
    const double length = largest_modulus(*delta);
    if (!(length < last)) break;
    last = length;
    for (size_t i = 0; i < y.size(); ++i) y[i] = y[i] + (*delta)[i];
  }
  return max_distance(y, z);
}

struct LoopEstimate {
  ComplexPoint mean;
  uint32_t cycle = 1;
  double noise = 0.0;  // how far the closing loop ended from its start
};

// The loops of t round 1 at radius r from z (the path's point at t = 1 − r):
// the mean of kLoopSamples samples per loop over the loops until the path
// closes. Absent when an arc fails or the path does not close within
// kMaxCycle loops (another branch point within the radius, or a radius too
// large for the samples).
std::optional<LoopEstimate> loops_at(const ProjectiveHomotopy& h, const ComplexPoint& z, double r,
                                     const HomotopyOpts& opts, Budget* budget) {
  const double arc = kTwoPi / static_cast<double>(kLoopSamples);
  ComplexPoint p = z, sum(z.size(), Complex{0.0, 0.0});
  size_t count = 0;
  double spread = 0.0;
  for (uint32_t cycle = 1; cycle <= kMaxCycle; ++cycle) {
    for (size_t j = 0; j < kLoopSamples; ++j) {
      for (size_t k = 0; k < p.size(); ++k) sum[k] = sum[k] + p[k];
      ++count;
      spread = std::max(spread, max_distance(p, z));
      const ParameterPath piece = ParameterPath::arc(h, r, arc * static_cast<double>(j), arc);
      PathOutcome outcome = track_path(piece, p, opts, budget);
      ComplexPoint* end = std::get_if<ComplexPoint>(&outcome);
      if (end == nullptr) return std::nullopt;
      p = std::move(*end);
    }
    const double closure = max_distance(p, z);
    if (closure <= kLoopClosure * spread || closure <= kClosureRounding * std::max(1.0, largest_modulus(z))) {
      const double share = 1.0 / static_cast<double>(count);
      for (Complex& v : sum) v = scale(share, v);
      return LoopEstimate{std::move(sum), cycle, closure};
    }
  }
  return std::nullopt;
}

// From z, the path's point at t = 1 − r, inwards along real t in steps of
// kDescentRatio in 1 − t down to kDescentSmallest, with Newton at t = 1
// tried at each: the regular end it settles on, or absent. With
// `closing`, only a regular end the path itself closes in on: Newton's
// move from the path's point within kClosingShare of the path's own last
// stretch, and never at the first point; from paths still among a cluster
// (six roots within 10^-4 of their size), Newton runs to a neighbouring
// path's root, which would count twice.
std::optional<ProjectiveEnd> descend_to_regular_end(const ProjectiveHomotopy& h, ComplexPoint z, double r,
                                                    const HomotopyOpts& opts, Budget* budget, bool closing = false) {
  const HomotopyOpts radial_opts = endgame_opts(opts);
  double stretch = closing ? -1.0 : std::numeric_limits<double>::infinity();
  for (;;) {
    ComplexPoint probe = z;
    const PolishAtOne polish = polish_at_one(h, probe, budget);
    if (polish.regular && (!closing || max_distance(probe, z) <= kClosingShare * stretch)) {
      return ProjectiveEnd{std::move(probe), 1, true, false, polish.accuracy, {}};
    }
    const double next = r * kDescentRatio;
    if (next < kDescentSmallest) return std::nullopt;
    PathOutcome inward = track_path(ParameterPath::radial(h, r, next), z, radial_opts, budget);
    ComplexPoint* end = std::get_if<ComplexPoint>(&inward);
    if (end == nullptr) return std::nullopt;
    stretch = max_distance(*end, z);
    z = std::move(*end);
    r = next;
  }
}

// The Cauchy endgame from z, the path's point at t = 1 − kEndgameStart.
ProjectiveOutcome cauchy_endgame(const ProjectiveHomotopy& h, ComplexPoint z, const HomotopyOpts& opts,
                                 Budget* budget) {
  const HomotopyOpts loop_opts = endgame_opts(opts);
  // The loops start inside kLoopStart: at the zone's edge they go round
  // most of the homotopy's branch points (cycles of 10 and 20 by cyclic-5's
  // ends at infinity) and tell nothing.
  {
    PathOutcome inward = track_path(ParameterPath::radial(h, kEndgameStart, kLoopStart), z, loop_opts, budget);
    ComplexPoint* end = std::get_if<ComplexPoint>(&inward);
    if (end == nullptr) return std::get<HomotopyError>(std::move(inward));
    z = std::move(*end);
  }
  std::optional<LoopEstimate> last;
  for (double r = kLoopStart;; r *= kEndgameRatio) {
    std::optional<LoopEstimate> here = loops_at(h, z, r, loop_opts, budget);
    if (here && last && here->cycle == last->cycle && is_root_at_one(h, here->mean)) {
      const double size = std::max(1.0, largest_modulus(here->mean));
      const double apart = max_distance(here->mean, last->mean);
      const double accuracy = std::max(apart, here->noise);
      if (apart <= std::max(kEndgameAgreement * size, kNoiseMultiple * std::max(here->noise, last->noise)) &&
          accuracy <= kEndgameTrust * size &&
          (rounding_alone_at_one(h, here->mean) ||
           newton_reach_at_one(h, here->mean) <= kNoiseMultiple * apart + kEndgameAgreement * size)) {
        ProjectiveEnd end{here->mean, here->cycle, false, true, accuracy, {}};
        if (end.cycle == 1) {
          ComplexPoint polished = end.point;
          const PolishAtOne polish = polish_at_one(h, polished, budget);
          if (polish.regular) {
            end.point = std::move(polished);
            end.regular = true;
            end.accuracy = polish.accuracy;
          }
        }
        return end;
      }
    }
    // Heading for infinity: two radii's estimates with w below
    // kInfinityShare of the point, the later at most half the earlier. Such
    // an end (a cycle of 5 at infinity, whose estimates close in on w = 0
    // like a small power of the radius) would take the endgame many radii to
    // settle, for nothing: it is at infinity either way.
    if (here && last && here->cycle == last->cycle) {
      const double size = std::max(1.0, largest_modulus(here->mean));
      const double w = modulus(here->mean.back()), w_before = modulus(last->mean.back());
      if (w <= kInfinityShare * size && w <= 0.5 * w_before) {
        return ProjectiveEnd{here->mean, here->cycle, false, true,
                             std::max(w_before, max_distance(here->mean, last->mean)), {}};
      }
    }
    last = std::move(here);
    const double next = r * kEndgameRatio;
    if (next < kEndgameSmallest) {
      // Loops that never separate a simple root from the ends at infinity
      // beside it (x = 100 meets f and g at (100, −900) and, three times,
      // at infinity, all within 10^-10 of t = 1 where the terms cancel to
      // 10^-5 of themselves): the path goes on inwards along real t, and
      // Newton at t = 1 ends it where it settles on a regular root.
      if (std::optional<ProjectiveEnd> end = descend_to_regular_end(h, z, r, opts, budget, true)) return *end;
      return homotopy_path_failed(kReasonCorrector);
    }
    PathOutcome inward = track_path(ParameterPath::radial(h, r, next), z, loop_opts, budget);
    ComplexPoint* end = std::get_if<ComplexPoint>(&inward);
    if (end == nullptr) return std::get<HomotopyError>(std::move(inward));
    z = std::move(*end);
  }
}

}  // namespace

std::vector<uint64_t> start_degrees(const std::vector<GbPoly>& system) {
  std::vector<uint64_t> degrees;
  degrees.reserve(system.size());
  for (const GbPoly& p : system) degrees.push_back(std::max<uint64_t>(gbpoly_total_degree(p), 1));
  return degrees;
}

std::vector<GbPoly> homogenise(const std::vector<GbPoly>& system) {
  const std::vector<uint64_t> degrees = start_degrees(system);
  std::vector<GbPoly> out;
  out.reserve(system.size());
  for (size_t i = 0; i < system.size(); ++i) {
    const GbPoly& p = system[i];
    const size_t n = p.n_vars();
    std::vector<uint32_t> exponents;
    std::vector<BigRat> coefficients;
    exponents.reserve(p.term_count() * (n + 1));
    coefficients.reserve(p.term_count());
    for (size_t t = 0; t < p.term_count(); ++t) {
      const ExponentView e = p.exponents(t);
      uint64_t degree = 0;
      for (size_t k = 0; k < n; ++k) {
        exponents.push_back(e[k]);
        degree += e[k];
      }
      exponents.push_back(static_cast<uint32_t>(degrees[i] - degree));
      coefficients.push_back(p.coefficient(t));
    }
    out.push_back(GbPoly::from_terms(n + 1, std::move(exponents), std::move(coefficients)));
  }
  return out;
}

std::vector<Complex> random_patch(size_t count, uint64_t seed) {
  uint64_t state = seed;
  next_seeded_unit(state);  // γ's draw
  const double size = 1.0 / std::sqrt(static_cast<double>(std::max<size_t>(count, 1)));
  std::vector<Complex> patch;
  patch.reserve(count);
  for (size_t k = 0; k < count; ++k) patch.push_back(scale(size, exp_i(kTwoPi * next_seeded_unit(state))));
  return patch;
}

ProjectiveHomotopy::ProjectiveHomotopy(const CompiledSystem& forms, std::vector<uint64_t> degrees, Complex gamma,
                                       std::vector<Complex> patch)
    : forms_(forms), degrees_(std::move(degrees)), gamma_(gamma), patch_(std::move(patch)) {}

void ProjectiveHomotopy::value(const ComplexPoint& z, Complex t, std::vector<Complex>& out,
                               std::vector<double>* magnitude) const {
  const size_t n = degrees_.size();
  forms_.values(z, out, magnitude);
  const Complex s = Complex{1.0, 0.0} - t;
  const Complex start_weight = s * gamma_;
  const double s_size = modulus(s), t_size = modulus(t);
  for (size_t i = 0; i < n; ++i) {
    const Complex power = complex_pow(z[i], degrees_[i]);
    const Complex w_power = complex_pow(z[n], degrees_[i]);
    out[i] = start_weight * (power - w_power) + t * out[i];
    if (magnitude != nullptr) {
      (*magnitude)[i] = s_size * (term_size(power) + term_size(w_power)) + t_size * (*magnitude)[i];
    }
  }
  Complex patch{-1.0, 0.0};
  double size = 1.0;
  for (size_t k = 0; k <= n; ++k) {
    const Complex term = patch_[k] * z[k];
    patch = patch + term;
    size += term_size(term);
  }
  out.push_back(patch);
  if (magnitude != nullptr) magnitude->push_back(size);
}

void ProjectiveHomotopy::jacobian(const ComplexPoint& z, Complex t, ComplexMatrix& out) const {
  const size_t n = degrees_.size();
  forms_.jacobian(z, out);
  const Complex start_weight = (Complex{1.0, 0.0} - t) * gamma_;
  for (size_t i = 0; i < n; ++i) {
    for (Complex& e : out[i]) e = t * e;
    const uint64_t d = degrees_[i];
    const Complex dx = scale(static_cast<double>(d), complex_pow(z[i], d - 1));
    const Complex dw = scale(static_cast<double>(d), complex_pow(z[n], d - 1));
    out[i][i] = out[i][i] + start_weight * dx;
    out[i][n] = out[i][n] - start_weight * dw;
  }
  out.push_back(patch_);
}

void ProjectiveHomotopy::t_derivative(const ComplexPoint& z, std::vector<Complex>& out) const {
  const size_t n = degrees_.size();
  forms_.values(z, out);
  for (size_t i = 0; i < n; ++i) {
    const Complex g = complex_pow(z[i], degrees_[i]) - complex_pow(z[n], degrees_[i]);
    out[i] = out[i] - gamma_ * g;
  }
  out.push_back(Complex{0.0, 0.0});
}

ComplexPoint ProjectiveHomotopy::on_patch(ComplexPoint z) const {
  Complex dot{0.0, 0.0};
  for (size_t k = 0; k < z.size() && k < patch_.size(); ++k) dot = dot + patch_[k] * z[k];
  const double norm = dot.re * dot.re + dot.im * dot.im;
  const Complex inverse{dot.re / norm, -dot.im / norm};
  for (Complex& v : z) v = v * inverse;
  return z;
}

ProjectiveOutcome track_projective_path(const ProjectiveHomotopy& h, const ComplexPoint& start,
                                        const HomotopyOpts& opts, Budget* budget, ComplexPoint* stopped, bool endgame) {
  const double zone = 1.0 - kEndgameStart;
  PathStop stop;
  PathOutcome approach =
      track_path(ParameterPath::stretch(h, 0.0, zone), start, stretch_opts(opts, zone), budget, &stop);
  ComplexPoint* entry = std::get_if<ComplexPoint>(&approach);
  if (entry == nullptr) {
    if (stopped != nullptr) *stopped = std::move(stop.x);
    return std::get<HomotopyError>(std::move(approach));
  }
  const ComplexPoint zone_entry = *entry;
  const auto entered = [&](ProjectiveEnd end) {
    end.zone_entry = zone_entry;
    return end;
  };
  PathOutcome last =
      track_path(ParameterPath::stretch(h, zone, 1.0), *entry, stretch_opts(opts, kEndgameStart), budget, &stop);
  std::optional<ProjectiveEnd> reached;
  if (!std::holds_alternative<ComplexPoint>(last)) {
    // A path that closes in on a regular root only within 10^-12 of t = 1
    // (its target's terms there far below the start system's: the steps
    // near 1 halve down to dt_min) goes on inwards in log steps of 1 − t,
    // and Newton at t = 1 ends it once it settles; anything else is the
    // endgame's.
    const double r = kEndgameStart * (1.0 - stop.t);
    if (r > 0) {
      if (std::optional<ProjectiveEnd> end = descend_to_regular_end(h, stop.x, r, opts, budget)) {
        return entered(std::move(*end));
      }
    }
  }
  if (ComplexPoint* end = std::get_if<ComplexPoint>(&last)) {
    stop.x = *end;
    const PolishAtOne polish = polish_at_one(h, *end, budget);
    if (polish.regular) return entered(ProjectiveEnd{std::move(*end), 1, true, false, polish.accuracy, {}});
    // Where the endgame cannot settle (loops that go round the branch
    // points of two double roots 10^-3 apart, which no radius in doubles
    // parts), the point the tracker reached at t = 1 stands: an end known
    // to the rounding's reach of a multiple root, no better.
    const double size = std::max(1.0, largest_modulus(*end));
    reached = ProjectiveEnd{*end, 1, false, false, std::max(polish.accuracy, kReachedAccuracy * size), {}};
  }
  if (!endgame) {
    if (stopped != nullptr) *stopped = std::move(stop.x);
    return homotopy_path_failed(kReasonCorrector);
  }
  ProjectiveOutcome out = cauchy_endgame(h, std::move(*entry), opts, budget);
  if (std::holds_alternative<HomotopyError>(out)) {
    if (reached) return entered(std::move(*reached));
    if (stopped != nullptr) *stopped = std::move(stop.x);
    return out;
  }
  return entered(std::get<ProjectiveEnd>(std::move(out)));
}

}  // namespace quorvane
