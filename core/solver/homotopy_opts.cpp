/*
 * Holds the seeded random stream of the homotopy and the builders of its errors. A draw depends
 * only on the state the caller passes in, so repeating a run needs the same seed and the same
 * order of draws. The builders return their error and leave the throw to the caller.
 */
#include "core/solver/homotopy_opts.hpp"

namespace quorvane {

double next_seeded_unit(uint64_t& state) noexcept {
  // The step is odd, so the state takes all 2^64 values before repeating, and a seed of 0 does not
  // leave the xorshift stuck at 0.
  state += 1469580727u;
  uint64_t x = state ^ (state >> 12);
  x ^= x << 25;
  x ^= x >> 27;
  // 53 bits fit a double exactly, so the largest draw is 1 - 2^-53 and never rounds up to 1.
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

HomotopyError homotopy_budget_exceeded(uint64_t count, uint64_t cap) {
  return HomotopyError(HomotopyErrorKind::BezoutBudgetExceeded,
                       "B\xC3\xA9zout path budget: the start system needs " + std::to_string(count) +
                           " paths, more than max_bezout_paths = " + std::to_string(cap));
}

HomotopyError homotopy_singular_jacobian() {
  return HomotopyError(HomotopyErrorKind::SingularJacobian, "singular Jacobian");
}

HomotopyError homotopy_positive_dimensional() {
  HomotopyError e(HomotopyErrorKind::SingularJacobian,
                  "singular Jacobian: the solution set is positive-dimensional (not isolated points)");
  e.set_remediation(
      "solve_numerical returns isolated solutions only: add equations that cut the set down to points, or call "
      "solve(), which returns the Groebner basis of a positive-dimensional system");
  return e;
}

// The reason must be a non-null, terminated string, since it is appended as it stands.
HomotopyError homotopy_path_failed(const char* reason) {
  return HomotopyError(HomotopyErrorKind::PathTrackerFailed, std::string("path tracker failed: ") + reason);
}

HomotopyError homotopy_past_double_range(const std::string& where) {
  HomotopyError e(HomotopyErrorKind::PathTrackerFailed, "a real solution lies past the double range (" + where + ")");
  e.set_remediation(
      "a float cannot hold it: real_roots(poly, var) isolates the real roots of one polynomial exactly, with "
      "rational ends; solve() returns exact solutions where its back-substitution needs degree 2 at most; or "
      "substitute x = 10^k*z so that the solutions lie within the floats' range");
  return e;
}

HomotopyError homotopy_solver_error(const SolverError& inner) {
  return HomotopyError::wrapping(HomotopyErrorKind::Solver, inner, inner.message(), ErrorArea::Solver);
}

}  // namespace quorvane
