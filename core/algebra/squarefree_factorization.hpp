// The squarefree factorisation of a polynomial over Q (Yun's algorithm).
//
// Contract: squarefree_factorization(p) lists (factor, multiplicity) pairs:
// each factor monic of degree at least 1 and squarefree, the factors
// pairwise coprime, multiplicities strictly increasing, and the product of
// factor^multiplicity the monic form of p; the empty list for zero and for
// constants. Absent only when the pass limit deg p + 3 is reached, which
// exact arithmetic never does (a guard). The argument is read, never
// changed. A budget, when given, is charged by the gcds (dense_poly.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"

namespace quorvane {

struct SquarefreeFactor {
  QPoly factor;
  uint64_t multiplicity;
};

std::optional<std::vector<SquarefreeFactor>> squarefree_factorization(const QPoly& p, Budget* budget = nullptr);

}  // namespace quorvane
