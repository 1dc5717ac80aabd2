#include "core/solver/path_tracker.hpp"

#include <algorithm>
#include <cmath>

namespace quorvane {

// --- the total-degree homotopy -------------------------------------------------------

void TotalDegreeHomotopy::value(const ComplexPoint& x, double t, std::vector<Complex>& out,
                                std::vector<double>* magnitude) const {
  f_.values(x, out, magnitude);
  for (size_t i = 0; i < out.size(); ++i) {
    const Complex power = complex_pow(x[i], degrees_[i]);
    const Complex g = gamma_ * (power - Complex{1.0, 0.0});
    out[i] = scale(1.0 - t, g) + scale(t, out[i]);
    if (magnitude != nullptr) {
      (*magnitude)[i] = (1.0 - t) * (std::fabs(power.re) + std::fabs(power.im) + 1.0) + t * (*magnitude)[i];
    }
  }
}

void TotalDegreeHomotopy::jacobian(const ComplexPoint& x, double t, ComplexMatrix& out) const {
  f_.jacobian(x, out);
  const Complex weight = scale(1.0 - t, gamma_);
  for (size_t i = 0; i < out.size(); ++i) {
    for (Complex& e : out[i]) e = scale(t, e);
    const uint64_t d = degrees_[i];
    const Complex diag = d == 0 ? Complex{0.0, 0.0} : scale(static_cast<double>(d), complex_pow(x[i], d - 1));
    out[i][i] = out[i][i] + weight * diag;
  }
}

void TotalDegreeHomotopy::t_derivative(const ComplexPoint& x, double, std::vector<Complex>& out) const {
  f_.values(x, out);
  for (size_t i = 0; i < out.size(); ++i) {
    const Complex g = gamma_ * (complex_pow(x[i], degrees_[i]) - Complex{1.0, 0.0});
    out[i] = out[i] - g;
  }
}

// --- the start-system homotopy -------------------------------------------------------

void StartSystemHomotopy::value(const ComplexPoint& x, double t, std::vector<Complex>& out,
                                std::vector<double>* magnitude) const {
  f_.values(x, out, magnitude);
  g_.values(x, scratch_, magnitude != nullptr ? &scratch_magnitude_ : nullptr);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = scale(t, out[i]) + scale(1.0 - t, scratch_[i]);
    if (magnitude != nullptr) (*magnitude)[i] = t * (*magnitude)[i] + (1.0 - t) * scratch_magnitude_[i];
  }
}

void StartSystemHomotopy::jacobian(const ComplexPoint& x, double t, ComplexMatrix& out) const {
  g_.jacobian(x, out);
  f_.jacobian(x, scratch_matrix_);
  for (size_t i = 0; i < out.size(); ++i) {
    for (size_t j = 0; j < out[i].size(); ++j) out[i][j] = scale(1.0 - t, out[i][j]) + scale(t, scratch_matrix_[i][j]);
  }
}

void StartSystemHomotopy::t_derivative(const ComplexPoint& x, double, std::vector<Complex>& out) const {
  f_.values(x, out);
  g_.values(x, scratch_);
  for (size_t i = 0; i < out.size(); ++i) out[i] = out[i] - scratch_[i];
}

std::vector<Complex> eval_total_degree_homotopy(Complex gamma, const std::vector<GbPoly>& f,
                                                const std::vector<uint64_t>& degrees, const ComplexPoint& x,
                                                double t) {
  CompiledSystem compiled(f);
  std::vector<Complex> out;
  TotalDegreeHomotopy(compiled, gamma, degrees).value(x, t, out);
  return out;
}

ComplexMatrix total_degree_homotopy_jacobian(Complex gamma, const std::vector<GbPoly>& f,
                                             const std::vector<uint64_t>& degrees, const ComplexPoint& x, double t) {
  CompiledSystem compiled(f);
  ComplexMatrix out;
  TotalDegreeHomotopy(compiled, gamma, degrees).jacobian(x, t, out);
  return out;
}

std::vector<Complex> eval_start_system_homotopy(const std::vector<GbPoly>& f, const std::vector<GbPoly>& g,
                                                const ComplexPoint& x, double t) {
  CompiledSystem cf(f), cg(g);
  std::vector<Complex> out;
  StartSystemHomotopy(cf, cg).value(x, t, out);
  return out;
}

ComplexMatrix start_system_homotopy_jacobian(const std::vector<GbPoly>& f, const std::vector<GbPoly>& g,
                                             const ComplexPoint& x, double t) {
  CompiledSystem cf(f), cg(g);
  ComplexMatrix out;
  StartSystemHomotopy(cf, cg).jacobian(x, t, out);
  return out;
}

// --- the tracker ----------------------------------------------------------------------

namespace {

class Tracker {
 public:
  Tracker(const Homotopy& h, const HomotopyOpts& opts, Budget* budget) : h_(h), opts_(opts), budget_(budget) {}

  PathOutcome run(ComplexPoint x, PathStop* stop) {
    values_.resize(h_.size());
    double t = 0.0;
    // The size of the path each time 1 − t first falls below a power of
    // ten, with that gap.
    std::vector<std::pair<double, double>> decades;
    double next_gap = 0.1;
    auto failed = [&](HomotopyError e) -> PathOutcome {
      if (stop != nullptr) {
        double growth = 0.0;
        for (auto it = decades.rbegin(); it != decades.rend(); ++it) {
          if (it->first >= 10 * (1.0 - t)) {
            growth = it->second > 0 ? largest_modulus(x) / it->second : 0.0;
            break;
          }
        }
        *stop = PathStop{x, t, growth};
      }
      return e;
    };
    double h = opts_.dt_initial;
    uint64_t counter = 0;
    for (;;) {
      if (counter > opts_.max_tracker_steps) return failed(homotopy_path_failed(kReasonMaxTrackerSteps));
      // Predictor: an Euler step. ∂H/∂x and ∂H/∂t do not depend on the step
      // length: a singular matrix halves the step (without moving the
      // counter) until dt_min.
      charge(budget_, h_.cost());
      h_.jacobian(x, t, jac_);
      h_.t_derivative(x, t, derivative_);
      double t1 = 0.0;
      std::optional<std::vector<Complex>> delta;
      for (;;) {
        t1 = std::min(t + h, 1.0);
        const double dt = t1 - t;
        for (size_t i = 0; i < derivative_.size(); ++i) values_[i] = -scale(dt, derivative_[i]);
        ComplexMatrix scaled = jac_;
        equilibrate_rows(scaled, values_);
        delta = solve_complex_dense(std::move(scaled), values_);
        if (delta) break;
        h /= 2;
        if (h < opts_.dt_min) return failed(homotopy_singular_jacobian());
      }
      ComplexPoint y = x;
      for (size_t i = 0; i < y.size(); ++i) y[i] = y[i] + (*delta)[i];
      const ComplexPoint predicted = y;
      // From t = 0 the tangent can vanish (a polyhedral path starts like
      // τ^e, e ≥ 2), and a zero step leaves the corrector no room: the first
      // step's correction is measured against its length in t as well
      // (start points are far apart).
      const double first_step = t == 0.0 && h_.starts_at_start_system() ? t1 : 0.0;
      if (correct(y, t1) && stays_near(predicted, y, largest_modulus(*delta), first_step)) {
        x = std::move(y);
        t = t1;
        if (1.0 - t <= next_gap) {
          decades.emplace_back(1.0 - t, largest_modulus(x));
          while (next_gap >= 1.0 - t && next_gap > 1e-300) next_gap /= 10;
        }
        h = h * 1.15 < opts_.dt_initial ? h * 1.15 : opts_.dt_initial;
        ++counter;
        if (t < 0.999999999999999) continue;
        return x;
      }
      h /= 2;
      if (h < opts_.dt_min) return failed(homotopy_path_failed(kReasonCorrector));
      ++counter;
    }
  }

 private:
  // The corrector moved the predicted point by less than half the
  // predictor's step (or, with `dt`, of dt times the point's size): a larger
  // correction means the Euler step overshot a turn of the path and may
  // have landed by another path.
  static bool stays_near(const ComplexPoint& predicted, const ComplexPoint& corrected, double step, double dt) {
    double moved = 0.0, size = 1.0;
    for (size_t i = 0; i < predicted.size(); ++i) {
      moved = std::max(moved, modulus(corrected[i] - predicted[i]));
      size = std::max(size, modulus(corrected[i]));
    }
    return moved <= 0.5 * std::max(step, dt * size) + 1e-10 * size;
  }

  double residual(const ComplexPoint& y, double t) {
    h_.value(y, t, residual_values_, &magnitudes_);
    return largest_scaled_modulus(residual_values_, magnitudes_);
  }

  // Damped Newton at the fixed parameter t; y becomes the corrected point.
  bool correct(ComplexPoint& y, double t) {
    const double tol = opts_.corrector_tol;
    const uint64_t iterations = std::min(opts_.max_newton_iters, kCorrectorIterations);
    double r = iterations > 0 ? residual(y, t) : 0.0;
    double last_length = 0.0;
    for (uint64_t k = 0; k < iterations;) {
      if (r < tol) return true;
      charge(budget_, h_.cost());
      h_.jacobian(y, t, jac_);
      for (Complex& v : residual_values_) v = -v;  // H(y, t) from the residual just taken
      equilibrate_rows(jac_, residual_values_);
      std::optional<std::vector<Complex>> delta = solve_complex_dense(jac_, residual_values_);
      if (!delta) return false;
      // Newton contracts near its path: a step not below half the last one
      // is heading for another path.
      const double length = largest_modulus(*delta);
      if (k > 0 && r >= 8 * tol && !(length <= 0.5 * last_length)) return false;
      last_length = length;
      ComplexPoint next(y.size());
      for (double lambda = 1.0;;) {
        for (size_t i = 0; i < y.size(); ++i) next[i] = y[i] + scale(lambda, (*delta)[i]);
        const double r_next = residual(next, t);
        if (r > r_next || r_next < tol) {
          r = r_next;
          break;
        }
        lambda /= 2;
        if (lambda < 1e-12) return false;
      }
      y.swap(next);
      ++k;
      // The loop's test reads r, the residual of the new y (its values are
      // in residual_values_).
    }
    return (iterations > 0 ? r : residual(y, t)) <= 8 * tol;
  }

  const Homotopy& h_;
  const HomotopyOpts& opts_;
  Budget* budget_;
  ComplexMatrix jac_;
  std::vector<Complex> derivative_;
  std::vector<Complex> values_;
  std::vector<Complex> residual_values_;
  std::vector<double> magnitudes_;
};

}  // namespace

PathOutcome track_path(const Homotopy& h, const ComplexPoint& start, const HomotopyOpts& opts, Budget* budget,
                       PathStop* stop) {
  return Tracker(h, opts, budget).run(start, stop);
}

}  // namespace quorvane
