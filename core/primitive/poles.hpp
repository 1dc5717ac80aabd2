// The pole column of the built-in rows: where a call at exact rational
// arguments has no value (log 0; Γ at 0, −1, −2, …; K(1); F(φ|1), and
// Π(n; φ|m) with n = 1 or m = 1, once |φ| passes π/2, where their integrands
// 1/cos θ and 1/cos² θ stop being integrable).
//
// Contract:
// - An ExactPole says whether the call of its function at these arguments
//   is a pole; an argument count the function does not take is no pole.
//   It reads the arguments exactly; |φ| is past π/2 when it is at least a
//   rational bound 10^−50 above π/2, and an amplitude closer than that
//   (none that a user writes) counts as no pole rather than as a guess.
// - Values are not poles: E(1) = 1, E(φ|1) = sin φ continued, F(φ|1) for
//   |φ| < π/2, the steps of floor and sign, atan2's cut, and the complex
//   values past a real domain (log(−1), K(2)). tan has no pole at a
//   rational argument but 0's neighbours are irrational (π/2 + kπ), so its
//   exact_pole is null and its poles are a PiPeriodicPoles family.
// - at_listed_pole reads the row's column (null: no pole anywhere).
// - A PiPeriodicPoles family lists the poles (offset + k)·π, k any integer,
//   of a one-argument function (tan: offset 1/2). No rational argument is
//   one of them (the offset is not 0), so a guard finds them by the
//   argument's value at a point, which names k, and asks the zero test
//   whether the argument equals that pole. F(φ | 1) and Π(n; φ | m) with
//   n = 1 or m = 1 list π/2 + kπ for their amplitude φ: the ends of the
//   quarter period past which exact_pole holds, which no rational reaches.
//   Their family is outward: every real amplitude at least that far from 0
//   is a pole too (the integral of 1/cos θ does not pass π/2), which a
//   guard reads from the amplitude's enclosure where it is a real constant.
// - Poles off the real axis: tanh's family lies on the imaginary axis, and
//   an ImaginaryPole says whether i·t is a pole for a rational t (atan at
//   ±i). A guard reads −i·z for the argument z.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/bignum.hpp"

namespace quorvane {

struct PrimitiveRow;

using ExactPole = bool (*)(std::span<const BigRat> args);

// The poles (offset + k)·π, k ∈ Z, offset = numerator/denominator in (0, 1),
// of the argument at position `argument`; `when`, if not null, is the
// condition on the other arguments (read exactly, in order) under which the
// family is poles (F(φ | m) at φ = π/2 + kπ only for m = 1). A denominator
// of 0: the function has no such family.
struct PiPeriodicPoles {
  int64_t offset_numerator = 0;
  int64_t offset_denominator = 0;
  uint8_t argument = 0;
  ExactPole when = nullptr;
  // The family lies on the imaginary axis: i·(offset + k)·π (tanh).
  bool imaginary = false;
  // Every real argument of absolute value at least offset·π is a pole as
  // well, not only the family's points (F(φ | 1) for |φ| ≥ π/2).
  bool outward = false;
  bool listed() const { return offset_denominator != 0; }
};

namespace exact_poles {
bool zero_argument(std::span<const BigRat> args);          // log
bool non_positive_integer(std::span<const BigRat> args);   // Γ
bool parameter_one(std::span<const BigRat> args);          // K(m)
bool elliptic_f(std::span<const BigRat> args);             // F(φ, m)
bool elliptic_pi(std::span<const BigRat> args);            // Π(n, φ, m)
bool either_is_one(std::span<const BigRat> args);          // Π's n or m, beside φ
bool unit_magnitude(std::span<const BigRat> args);         // atan at i·t: t = ±1
}  // namespace exact_poles

bool at_listed_pole(const PrimitiveRow& row, std::span<const BigRat> args);

}  // namespace quorvane
