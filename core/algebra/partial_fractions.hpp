// Partial fractions over Q: A / (F_0·F_1·…·F_(n−1)) as A_0/F_0 + … +
// A_(n−1)/F_(n−1) for pairwise coprime nonzero F_i.
//
// Contract: the numerators come in the order of the F_i. One factor gives
// [A rem F_0]; for several, each A_i but the last is reduced modulo F_i and
// the last is what remains (so when deg A < deg ∏F_i every A_i has degree
// below deg F_i). Absent for an empty list and for factors that are not
// pairwise coprime (the product of the others has no inverse modulo some
// F_i). A zero F_i is a ContractViolation ("division by the zero
// polynomial"). Arguments are read, never changed. The products of the other
// factors are reduced modulo each F_i as they are formed, so the work grows
// with deg ∏F_i times the number of factors. A budget, when given, is charged
// a unit per such product step and by the inverses (dense_poly.hpp).
#pragma once

#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"

namespace quorvane {

std::optional<std::vector<QPoly>> partial_fractions(const QPoly& a, const std::vector<QPoly>& factors,
                                                    Budget* budget = nullptr);

}  // namespace quorvane
