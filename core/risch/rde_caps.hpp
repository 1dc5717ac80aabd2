// Size caps of the Risch equation solvers: the degree of the solution and the
// size of the linear systems come from the degrees of the input, so a large
// input would otherwise set off a cubic elimination or an allocation of its
// own choosing.
//
// A refusal is LimitExceeded with a fixed message naming the value and the
// cap; nothing is computed before the check.
#pragma once

#include <cstdint>

namespace quorvane {

// Largest degree (in x, and in t on a tower level) of an input polynomial of
// a Risch equation solver. The polynomial recurrence costs up to deg² steps.
inline constexpr int64_t kMaxRdeDegree = 1024;
// Largest number of unknown coefficients of the linear system of a rational
// Risch equation: its exact elimination is cubic in them.
inline constexpr int64_t kMaxRdeUnknowns = 256;
// Largest degree in t, and in x of any coefficient, of f and g in a Risch
// equation on a tower level: every operation there renormalises by a gcd
// over Q(x), and the ansatz multiplies the denominators up to their cubes.
inline constexpr int64_t kMaxTowerRdeDegree = 16;

// "Risch equation: degree {degree} exceeds the cap (1024)".
void check_rde_degree(int64_t degree);
// "Risch equation: {unknowns} unknown coefficients exceed the cap (256)".
void check_rde_unknowns(int64_t unknowns);
// "Risch equation in a tower: degree {degree} exceeds the cap (16)".
void check_tower_rde_degree(int64_t degree);

}  // namespace quorvane
