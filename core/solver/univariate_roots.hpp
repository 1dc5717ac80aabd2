// The real roots of one polynomial in one variable, settled exactly.
//
// Contract:
// - real_roots_as_doubles(p) takes a GbPoly in one variable of degree at
//   least 1 and returns each distinct real root once, in increasing order,
//   with its multiplicity (a squarefree factorisation by FLINT's gcds, each
//   factor isolated on its own: the factors are coprime, so no root is listed
//   twice) and an interval that holds it strictly inside (lo = hi: the root
//   itself) and meets no other root's interval but at a common end, which
//   is then no root or that end's exact root (an interval [r, r] touching
//   a neighbour's (r, h); two such roots share a double). The interval is
//   bisected exactly until both ends round to one double, which is then the double nearest the root
//   (`value`; at a tie between two doubles, one of them); beyond the
//   doubles' range that double is an infinity of the root's sign, which the
//   caller refuses. Roots closer than the doubles' spacing share a value,
//   never an interval.
// - Absent for a constant, a degree above 1000, more than one variable, and
//   where the isolation passes its work cap (RealRootError::WorkLimit): the
//   caller then solves by other means. The Budget, when given, is charged by
//   the isolation and per bisection step and may stop the call (Interrupted).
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
  BigRat lo, hi;          // holds this root inside (lo = hi: the root); another root's interval meets it at most at an end (no root, or an exact root r = lo = hi)
};

std::optional<std::vector<RealRootNear>> real_roots_as_doubles(const GbPoly& p, Budget* budget = nullptr);

}  // namespace quorvane
