// Homotopies H(x, t) from a start system (t = 0) to a target system F
// (t = 1), and the tracker that follows one root along t.
//
// Contract:
// - A Homotopy offers H(x, t), ∂H/∂x at (x, t) and ∂H/∂t at (x, t), in the
//   products and groupings documented with each kind, and the work of one
//   evaluation (for the caller's Budget). It refers to its systems, which
//   must outlive it.
// - track_path follows one start point with an Euler predictor, a damped
//   Newton corrector at the predicted parameter and an adaptive step (halved
//   on failure, grown by 1.15 up to dt_initial on success; the last step ends
//   exactly at t = 1). The corrector converges when the scaled residual
//   (largest |H_i| / max(1, magnitude_i), the size of its terms) is below
//   corrector_tol; it takes at most kCorrectorIterations Newton steps (and
//   max_newton_iters), after which a scaled residual up to 8·corrector_tol
//   is accepted. It fails, and the step is halved, when a Newton step is not
//   below half the one before or moves the predicted point by more than half
//   the predictor's step (on the first step from a start system's t = 0,
//   whose tangent may vanish, half of the step in t times the point's size
//   if that is more): a
//   corrector that wanders like that is leaving its path for a neighbouring
//   one. Linear solves see the Jacobian with
//   equilibrated rows, so tiny entries (high powers of small coordinates)
//   are not a singular matrix. It returns the last corrected point at t = 1, or the
//   failure: HomotopyError SingularJacobian (the predictor's matrix stayed
//   singular down to dt_min), PathTrackerFailed "max_tracker_steps" (the
//   step counter, accepted steps plus corrector failures, passed the cap) or
//   PathTrackerFailed "corrector" (a halving went below dt_min). There is no
//   end game: a diverging path fails through its step length or budget.
// - The Budget, when given, is charged the work of every evaluation and may
//   stop the path (Interrupted, LimitExceeded). Nothing survives a call.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/homotopy_opts.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

inline constexpr uint64_t kCorrectorIterations = 3;

class Homotopy {
 public:
  virtual ~Homotopy() = default;
  virtual size_t size() const noexcept = 0;
  // With `magnitude`, also the sum of the sizes of the terms of each
  // component (the scale of its rounding error).
  virtual void value(const ComplexPoint& x, double t, std::vector<Complex>& out,
                     std::vector<double>* magnitude = nullptr) const = 0;
  virtual void jacobian(const ComplexPoint& x, double t, ComplexMatrix& out) const = 0;
  virtual void t_derivative(const ComplexPoint& x, double t, std::vector<Complex>& out) const = 0;
  // Work units of one evaluation of value and Jacobian.
  virtual uint64_t cost() const noexcept = 0;
  // Whether the path may leave t = 0 with a vanishing tangent (a start
  // system's roots, polyhedral ones above all): the first step's correction
  // is then also measured against its length in t. A stretch that starts
  // mid-path says no, and its first step is held as tightly as any.
  virtual bool starts_at_start_system() const noexcept { return true; }
};

// H_i = ((γ·G_i(x))·(1 − t)) + (F_i(x)·t) with G_i = x_i^(d_i) − 1; ∂H/∂x is
// J_F(x)·t plus ((1 − t)·γ)·(d_i·x_i^(d_i − 1)) on the diagonal (the term is
// 0 for d_i = 0); ∂H/∂t = F_i(x) − γ·G_i(x).
class TotalDegreeHomotopy final : public Homotopy {
 public:
  TotalDegreeHomotopy(const CompiledSystem& f, Complex gamma, std::vector<uint64_t> degrees)
      : f_(f), gamma_(gamma), degrees_(std::move(degrees)) {}
  size_t size() const noexcept override { return f_.size(); }
  void value(const ComplexPoint& x, double t, std::vector<Complex>& out,
             std::vector<double>* magnitude = nullptr) const override;
  void jacobian(const ComplexPoint& x, double t, ComplexMatrix& out) const override;
  void t_derivative(const ComplexPoint& x, double t, std::vector<Complex>& out) const override;
  uint64_t cost() const noexcept override { return f_.cost() + f_.size(); }

 private:
  const CompiledSystem& f_;
  Complex gamma_;
  std::vector<uint64_t> degrees_;
  mutable std::vector<Complex> scratch_;
};

// H_i = (t·F_i(x)) + ((1 − t)·G_i(x)); ∂H/∂x = (1 − t)·J_G(x) + t·J_F(x);
// ∂H/∂t = F_i(x) − G_i(x).
class StartSystemHomotopy final : public Homotopy {
 public:
  StartSystemHomotopy(const CompiledSystem& f, const CompiledSystem& g) : f_(f), g_(g) {}
  size_t size() const noexcept override { return f_.size(); }
  void value(const ComplexPoint& x, double t, std::vector<Complex>& out,
             std::vector<double>* magnitude = nullptr) const override;
  void jacobian(const ComplexPoint& x, double t, ComplexMatrix& out) const override;
  void t_derivative(const ComplexPoint& x, double t, std::vector<Complex>& out) const override;
  uint64_t cost() const noexcept override { return f_.cost() + g_.cost(); }

 private:
  const CompiledSystem& f_;
  const CompiledSystem& g_;
  mutable std::vector<Complex> scratch_;
  mutable std::vector<double> scratch_magnitude_;
  mutable ComplexMatrix scratch_matrix_;
};

// The same homotopies on the polynomials themselves.
std::vector<Complex> eval_total_degree_homotopy(Complex gamma, const std::vector<GbPoly>& f,
                                                const std::vector<uint64_t>& degrees, const ComplexPoint& x,
                                                double t);
ComplexMatrix total_degree_homotopy_jacobian(Complex gamma, const std::vector<GbPoly>& f,
                                             const std::vector<uint64_t>& degrees, const ComplexPoint& x, double t);
std::vector<Complex> eval_start_system_homotopy(const std::vector<GbPoly>& f, const std::vector<GbPoly>& g,
                                                const ComplexPoint& x, double t);
ComplexMatrix start_system_homotopy_jacobian(const std::vector<GbPoly>& f, const std::vector<GbPoly>& g,
                                             const ComplexPoint& x, double t);

// The endpoint at t = 1 or the reason the path failed.
using PathOutcome = std::variant<ComplexPoint, HomotopyError>;

// Where a failed path stopped: its last corrected point and parameter, and
// the growth of its size (largest modulus) since it was at least ten times
// farther from t = 1 (0 when it never was): a path going to infinity grows
// like (1 − t)^(−1/m), one stopping by a finite point does not.
struct PathStop {
  ComplexPoint x;
  double t = 0.0;
  double growth = 0.0;
};

// With `stop`, a failure also writes where the path stopped.
PathOutcome track_path(const Homotopy& h, const ComplexPoint& start, const HomotopyOpts& opts,
                       Budget* budget = nullptr, PathStop* stop = nullptr);

}  // namespace quorvane
