/*
 * Rewrites the integer pairs of the two-squares search as pool expressions; a search that hits a
 * cap throws, so it cannot pass for a proof that no solution exists.
 */
#include "core/solver/diophantine/sum_of_two_squares.hpp"

#include "core/ntheory/two_squares.hpp"
#include "core/solver/diophantine/pell_equation.hpp"

namespace quorvane {

DiophantineSolution sum_of_two_squares(ExprPool& pool, const BigInt& n, Budget* budget) {
  const TwoSquareLimits limits{kMaxTwoSquareRepresentations, kDiophantineFactorLimits, kMaxTwoSquareAnswerBits};
  const std::optional<std::vector<IntegerPair>> pairs = two_square_representations(n, limits, budget);
  if (!pairs) throw diophantine_error(DiophantineErrorKind::Unsupported, kSearchBoundExceeded);
  if (pairs->empty()) return NoSolution{};
  Finite out;
  out.points.reserve(pairs->size());
  // Swapped pairs stay separate points: n = 25 gives (0, 5) and (5, 0) as well as (3, 4) and (4,
  // 3).
  for (const IntegerPair& p : *pairs) out.points.push_back({pool.integer(p.x), pool.integer(p.y)});
  return out;
}

}  // namespace quorvane
