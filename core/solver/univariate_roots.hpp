// The real roots of one polynomial in one variable, settled exactly.
//
// Contract:
// - real_roots_as_doubles(p) takes a GbPoly in one variable of degree at
//   least 1 and returns each distinct real root once, in increasing order,
//   as the double nearest to it (the root's isolating interval bisected
//   exactly to 2^-64 of its size; 0 exactly for a root at 0) with its
//   multiplicity (a squarefree factorisation by FLINT's gcds, each factor
//   isolated on its own: the factors are coprime, so no root is listed twice),
//   and the root's isolating interval as bisected (two roots closer than
//   the doubles' spacing share a double, never an interval).
// - Absent for a constant, a degree above 1000, more than one variable, a
//   root beyond the doubles' range, and where the
//   isolation passes its work cap (RealRootError::WorkLimit): the caller
//   then solves by other means. The Budget, when given, is charged by the
//   isolation and per bisection step and may stop the call (Interrupted).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/solver/poly_eval.hpp"

namespace quorvane {

struct RealRootNear {
  double value;           // the double nearest to the root
  uint64_t multiplicity;  // as a root of p
  BigRat lo, hi;          // an interval that holds this root and no other root of p (lo = hi: the root)
};

std::optional<std::vector<RealRootNear>> real_roots_as_doubles(const GbPoly& p, Budget* budget = nullptr);

}  // namespace quorvane
