// x² + y² = n as a Diophantine answer: every representation with x, y ≥ 0
// (core/ntheory/two_squares.hpp, which fixes their order) as the points of a
// Finite answer, or NoSolution when n is negative or has a prime ≡ 3 (mod 4)
// to an odd power. n = 0 gives the single point (0, 0).
//
// Caps (Unsupported "search bound exceeded", nothing claimed): n factored
// within kDiophantineFactorLimits; at most kMaxTwoSquareRepresentations
// points, holding at most kMaxTwoSquareAnswerBits (8 MB) of digits together
// (5^5000 passes, in a tenth of a second; 5^20000, whose 20002 points would
// take seconds and a gigabit of the pool, does not).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/solver/diophantine/diophantine_solution.hpp"

namespace quorvane {

inline constexpr size_t kMaxTwoSquareRepresentations = size_t{1} << 16;
inline constexpr uint64_t kMaxTwoSquareAnswerBits = uint64_t{1} << 26;

DiophantineSolution sum_of_two_squares(ExprPool& pool, const BigInt& n, Budget* budget = nullptr);

}  // namespace quorvane
