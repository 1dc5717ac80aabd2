// Whether a square polynomial system's Jacobian is singular at every point:
// its equations are then dependent (a zero equation, one a multiple or a
// function of others), so every solution lies on a curve or larger and none
// is isolated.
//
// Contract:
// - jacobian_singular_everywhere(system, n, seed) evaluates the exact
//   Jacobian modulo the prime 2^61 − 1 at a point drawn from `seed`; a rank
//   below n there is confirmed by the exact Jacobian over Q at the same
//   (integer) point. A nonsingular answer is certain; a singular one is
//   wrong only when the point is a root of the Jacobian's determinant, with
//   probability at most its degree / 2^61. A coefficient whose denominator
//   the prime divides leaves the answer false (nothing is claimed).
// - Work: one pass over the terms per variable, n² field products per term
//   at most, and one elimination of n × n residues; the exact pass only for
//   systems singular modulo the prime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/groebner/gb_poly.hpp"

namespace quorvane {

bool jacobian_singular_everywhere(const std::vector<GbPoly>& system, size_t n, uint64_t seed);

}  // namespace quorvane
