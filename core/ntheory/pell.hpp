// The equations x² − D·y² = N over the integers, D > 0 not a square: the
// fundamental unit (the least solution of N = 1, and of N = −1 when there is
// one) from the continued fraction of √D, and one solution from every class
// of solutions of any N ≠ 0.
//
// Contract:
// - A class is an orbit of solutions under (x + y√D) ↦ ±(x + y√D)·ε^k,
//   ε = x1 + y1√D the fundamental unit, k ∈ Z: every solution of
//   x² − D·y² = N is ±(x0 + y0√D)(x1 + y1√D)^k for exactly one listed
//   (x0, y0) and some integer k. Each class is represented by its element of
//   least |y|, signed so that x ≥ 0 and, where two such elements remain
//   ((x, y) and (x, −y) in one class), y > 0; the list is ordered by |y|,
//   then y. An empty list proves there is no solution.
// - The classes come from the Lagrange–Matthews–Mollin method: for each f
//   with f² | N and m = N/f², each square root z of D modulo |m| with
//   −|m|/2 < z ≤ |m|/2 is tried by the continued fraction of (z + √D)/|m|,
//   whose first Q_i = ±1 (i ≥ 1) within its first period gives the class's
//   solution; no such Q_i means the class is empty. For D below 2^59 the
//   expansion stops at its first reduced state, which lies on the cycle of
//   √D (then Q = 1 comes after known steps) or not (then never): a few steps
//   per root instead of a period.
// - Work grows with the period ℓ of √D (up to about √D·log D steps) and
//   with the number of square roots of D modulo the divisors of N; the
//   limits bound both, and the factorisation of N. `max_steps` counts the
//   continued-fraction steps (as pell_unit does below 4096 bits, but for
//   numbers as long as the larger of D and the root's modulus, and growing
//   as their products do above), every divisor f tried (four such steps on
//   numbers as long as N: N may have very many), the cycle of
//   √D (ℓ) and every product or multiplication of numbers as long as the unit
//   (ℓ/16 + 1 each, about their cost). Past a limit the answer is absent: nothing is claimed. A Budget,
//   when given, is charged a unit per continued-fraction step and reaches the
//   factorisation, so Ctrl-C stops it.
// - Numbers grow to the size of the unit (up to about 0.4·√D·log D digits);
//   products of partial quotients go by binary splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/ntheory/integer_factor.hpp"
#include "core/ntheory/integer_pair.hpp"

namespace quorvane {

struct PellUnit {
  IntegerPair unit;                     // least x, y > 0 with x² − D·y² = 1
  std::optional<IntegerPair> negative;  // least x, y > 0 with x² − D·y² = −1, when there is one
  uint64_t period = 0;                  // period of the continued fraction of √D
};

// D > 0 and not a perfect square (ContractViolation otherwise). Absent when
// half the period of √D passes `max_steps` steps, each step counted as
// 1 + bits(D)/256 (the states are about √D long).
std::optional<PellUnit> pell_unit(const BigInt& d, uint64_t max_steps, Budget* budget = nullptr);

struct PellLimits {
  uint64_t max_steps;    // continued-fraction steps over all classes tried
  size_t max_classes;    // square roots z tried, over every f
  FactorLimits factor;   // the factorisation of |N|
};

// One solution from every class of x² − D·y² = N (N ≠ 0, D as for
// pell_unit, `unit` its unit), as the contract above says; absent past the
// limits.
std::optional<std::vector<IntegerPair>> pell_classes(const BigInt& d, const BigInt& n, const PellUnit& unit,
                                                     const PellLimits& limits, Budget* budget = nullptr);

// The element of least |y| in the class of (x, y) (x² − D·y² ≠ 0), signed
// as pell_classes lists it.
IntegerPair pell_class_representative(IntegerPair solution, const BigInt& d, const PellUnit& unit);

}  // namespace quorvane
