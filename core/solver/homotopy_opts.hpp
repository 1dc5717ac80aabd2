// Numerical solving by homotopy continuation: its options, its result record
// and its errors.
//
// Contract:
// - HomotopyOpts is a plain record; its member defaults are the solver's
//   defaults. An absent gamma_angle_seed behaves exactly as the default seed
//   31415926535897; a seed of 0 is a seed like any other.
// - CertifiedSolution is one distinct real solution: its coordinates in the
//   caller's variable order, one enclosing ball per coordinate (at
//   certify_prec_bits), the largest residual, Smale's alpha estimate (absent
//   when a linear solve of the certification met a singular matrix) and
//   whether the point is certified. It owns its values and refers to nothing.
// - Errors are HomotopyError (core/errors/area_error.hpp) with the texts made
//   here. A failure of the conversion or of the shape wraps the SolverError
//   and is raised as it (its code, its remediation, its message).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ball/arb_ball.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane {

inline constexpr uint64_t kDefaultGammaSeed = 31415926535897ull;

struct HomotopyOpts {
  std::optional<uint64_t> gamma_angle_seed = kDefaultGammaSeed;
  uint64_t max_tracker_steps = 50000;  // accepted steps plus corrector failures of one path
  double dt_initial = 0.02;            // first and largest step length in t
  double dt_min = 1e-8;                // a path fails when a halving goes below it
  double corrector_tol = 1e-10;
  double refine_tol = 1e-12;           // the Newton refinement of endpoints
  uint64_t max_newton_iters = 48;      // corrector and refinement
  // Not read: two points are one root exactly when their proven regions
  // meet (enclosures taken at 53 bits or more, polydiscs off the real
  // line), and an uncertified point comes from the exact solutions, each
  // once. Kept so that callers setting it still build.
  double dedup_tol = 1e-5;
  uint64_t max_bezout_paths = 20000;   // the largest number of paths a start system may need
  uint32_t certify_prec_bits = 128;    // precision of the enclosures
};

struct CertifiedSolution {
  std::optional<double> smale_alpha;
  std::vector<double> coordinates;
  std::vector<ArbBall> enclosures;
  double max_residual = 0.0;
  bool smale_certified = false;
};

// One draw of the stream the homotopy's random constants come from: the
// state advances by 1469580727 (wrapping) and is scrambled by one step of
// Marsaglia's 64-bit xorshift (shifts 12, 25, 27); its top 53 bits are a
// double in [0, 1). The stream of a seed is the same on every platform.
double next_seeded_unit(uint64_t& state) noexcept;

// The reasons of a failed path.
inline constexpr const char* kReasonMaxTrackerSteps = "max_tracker_steps";
inline constexpr const char* kReasonCorrector = "corrector";

// "Bézout path budget: the start system needs {count} paths, more than
// max_bezout_paths = {cap}" (the count of the start system the call would
// use: the mixed volume where the polyhedral start is chosen).
HomotopyError homotopy_budget_exceeded(uint64_t count, uint64_t cap);
// "singular Jacobian".
HomotopyError homotopy_singular_jacobian();
// SingularJacobian for a system whose solutions are not isolated points
// (dependent equations, a curve of solutions reduced or not): "singular
// Jacobian: the solution set is positive-dimensional (not isolated
// points)", with a remediation of its own.
HomotopyError homotopy_positive_dimensional();
// "path tracker failed: {reason}", reason one of the fixed texts above.
HomotopyError homotopy_path_failed(const char* reason);
// PathTrackerFailed for a real solution the doubles cannot hold: "a real
// solution lies past the double range ({where})", with a remediation that
// names the exact calls.
HomotopyError homotopy_past_double_range(const std::string& where);
// A SolverError inside the homotopy: its message, code and remediation,
// raised as SolverError.
HomotopyError homotopy_solver_error(const SolverError& inner);

}  // namespace quorvane
