// Structural index reduction of a DAE by Pantelides' algorithm.
//
// Contract:
// - The unknowns are, per differential chain (x, its derivative symbol, that
//   symbol's derivative, ...), the highest member present: the derivative
//   where the derivative occurs in the system, the variable itself where it
//   does not. An equation is matched only to unknowns it contains; the lower
//   members of a chain are states, known at this order.
// - The original equations are matched one by one by augmenting paths. When
//   no path exists, the equations and unknowns the search reached form a
//   structurally singular subset: each of those equations is differentiated
//   (total_time_derivative) and appended, each of those unknowns is replaced
//   by its derivative (promoted to a variable), the matching moves to the
//   differentiated equations, and the search starts again from the
//   derivative of the equation that failed. So a system whose matching is
//   complete at once returns unchanged (rounds 0), the index-2 system
//   x' - y = 0, x - t = 0 needs one round and the index-3 pendulum two.
// - The reduced DAE holds the input equations followed by every
//   differentiated one in the order they were made, with the promoted
//   variables appended to the (paired) variable and derivative lists;
//   pantelides_rounds is the largest number of times one equation was
//   differentiated, differentiation_counts gives that number per equation
//   and differentiation_steps is the count of differentiated equations.
// - An equation that would need differentiating kPantelidesRoundLimit times
//   ends the reduction with DaeError::StructurallySingular "DAE is
//   structurally singular: ..." when the equations cannot each be matched to
//   a variable of their own, a variable and all its derivatives counting as
//   one (no differentiation can help: an equation in none of the variables,
//   two equal equations), else with
//   DaeError::IndexTooHigh "DAE structural index too high (> 10)"; a function
//   diff cannot derive with DaeError::Differentiation
//   "differentiation error: {diff's text}". The input is never changed; the
//   work is bounded by the round limit (at most 10 derivatives per input
//   equation), and a Budget reaches every derivative and simplification.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dae/dae.hpp"

namespace quorvane {

inline constexpr uint32_t kPantelidesRoundLimit = 10;

struct PantelidesResult {
  DAE dae;
  std::vector<uint32_t> differentiation_counts;  // one per equation of dae
  uint64_t differentiation_steps = 0;
};

}  // namespace quorvane
