// x² + y² = n as a Diophantine answer: every representation with x, y ≥ 0
// (core/ntheory/two_squares.hpp, which fixes their order) as the points of a
// Finite answer, or NoSolution when n is negative or has a prime ≡ 3 (mod 4)
// to an odd power. n = 0 gives the single point (0, 0).
//
// Caps (Unsupported "search bound exceeded", nothing claimed): n factored
// within kDiophantineFactorLimits; at most kMaxTwoSquareRepresentations
// points.
#pragma once

#include <cstddef>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/solver/diophantine/diophantine_solution.hpp"

namespace quorvane {

inline constexpr size_t kMaxTwoSquareRepresentations = size_t{1} << 16;

DiophantineSolution sum_of_two_squares(ExprPool& pool, const BigInt& n, Budget* budget = nullptr);

}  // namespace quorvane
