// Homotopy solving, second stage: the exact shape of the solution set, where
// the system's Grevlex basis is within reach.
//
// Contract:
// - SolutionCount::of(system, work, budget) forms the reduced Grevlex basis
//   within `work` units of work (a phase of the caller's budget: its
//   Ctrl-C still stops it); absent past them or past normal_set's caps (the
//   count is then unknown). The unit ideal is no solution (none()); a basis
//   that is not zero-dimensional refuses the call with SingularJacobian
//   "singular Jacobian: the solution set is positive-dimensional (not
//   isolated points)": a curve or surface of solutions, reduced or not,
//   whose paths end anywhere on it.
// - count_allowance(paths): the work the basis gets, unbounded for at most
//   kExactCountPaths paths (milliseconds for a small system), else
//   kCountWorkPerPath for each path and at least kCountWorkFloor (about a
//   quarter of what tracking a path to a regular root costs: a basis out of
//   reach costs the call little). kWiderCountWork is the allowance of the
//   second attempt of a call whose run could not answer without a count.
// - with_multiplicity(): the quotient's dimension, the number of finite
//   solutions counted with their multiplicities. Proven roots in as many
//   disjoint regions are every solution, each simple.
// - real_solutions(budget): every real solution, exactly, with its
//   multiplicity: the rational univariate representation of the solutions
//   (core/ideal/univariate_representation.hpp, its completeness proven by
//   the quotient's traces), the real roots of its eliminant factor by
//   factor (a rational root at once; the others isolated exactly,
//   core/roots) and each coordinate enclosed in a ball 64 bits narrower
//   than its value, or no wider than the least subnormal. Their number is
//   the number of distinct real solutions (Hermite's count, the signature
//   of the trace form). Formed once, within kExactWorkPerSolution units for
//   each solution counted with its multiplicity and within `most_work`;
//   absent past that allowance or past 16384 bits of precision. A later
//   call with a larger allowance tries again where they were absent.
// - guarded_allowance(usual, runs_work): the work an exact step may take
//   while another run may still stand in for it: `usual`, but no more than
//   kGuardRatio times the runs' own work (at least kGuardFloor), so that
//   the exact count and the exact solutions never cost much more than the
//   runs that could answer instead (height-1000 systems of 80 paths whose
//   runs take 0.3 s spent 30 s on the wider count and its solutions).
//   After the last run the usual allowance alone bounds them: there a
//   guard would refuse what the wait answers (a height-10^6 system of
//   three equations answers in about a minute).
// - The budget's interrupts propagate; its work limit is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ball/arb_ball.hpp"
#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

inline constexpr uint64_t kExactCountPaths = 64;
// katsura-7's basis needs 2.3·10^5 units a path, cyclic-6's 5.4·10^3.
inline constexpr uint64_t kCountWorkPerPath = 10'000;
// A 100-path system of planes with a common line has its basis within
// 1.1·10^6.
inline constexpr uint64_t kCountWorkFloor = 4'000'000;
// About two seconds: the products of planes through a line come within
// 2·10^7.
inline constexpr uint64_t kWiderCountWork = 100'000'000;
// Squares of eight lines (64 solutions, quotient entries of 5700 bits) need
// about 1.5·10^8 in all.
inline constexpr uint64_t kExactWorkPerSolution = 10'000'000;

// The runs' work times this bounds the exact steps after them: the squares
// of the random height-1000 systems' exact solutions took 2.7 times their
// runs' units.
inline constexpr uint64_t kGuardRatio = 8;
// About 1.5 s: the exact steps of a system whose runs are cheap.
inline constexpr uint64_t kGuardFloor = 50'000'000;

uint64_t count_allowance(uint64_t paths);
uint64_t guarded_allowance(uint64_t usual, uint64_t runs_work);

// One real solution, each coordinate in a ball that holds it, with its
// multiplicity.
struct ExactRealSolution {
  std::vector<ArbBall> coordinates;
  uint32_t multiplicity = 1;
};

class SolutionCount {
 public:
  static std::optional<SolutionCount> of(const std::vector<GbPoly>& system, uint64_t work, Budget* budget);

  bool none() const noexcept { return with_multiplicity_ == 0; }
  size_t with_multiplicity() const noexcept { return with_multiplicity_; }
  const std::optional<std::vector<ExactRealSolution>>& real_solutions(Budget* budget,
                                                                      uint64_t most_work = Budget::kUnlimited) const;

 private:
  SolutionCount(std::vector<GbPoly> system, std::vector<GbPoly> basis, size_t with_multiplicity)
      : system_(std::move(system)), basis_(std::move(basis)), with_multiplicity_(with_multiplicity) {}

  std::vector<GbPoly> system_;
  std::vector<GbPoly> basis_;
  size_t with_multiplicity_;
  mutable std::optional<std::optional<std::vector<ExactRealSolution>>> real_;
  mutable uint64_t tried_ = 0;  // the allowance real_ was formed within
};

}  // namespace quorvane
