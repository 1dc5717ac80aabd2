// Places of a curve y^n = P(x) over Q and divisors on them: a place with a
// rational residue (its coordinates in Q), a place with coordinates in a
// number field, and the torsion test of a divisor on the Jacobian that the
// callers pass around.
//
// Contract: plain values; nothing here computes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// One place of y^n = P with a nonzero rational residue.
struct PlaceResidue {
  // y at the place; above infinity of y^2 = P with deg P even, at an
  // unramified place, the limit of y/x^(deg P/2) (which of the two places
  // it is), else 0.
  BigRat y0;
  BigRat x0;             // 0 above infinity
  BigRat residue;        // never 0
  uint64_t branch = 0;   // position of the representing expansion in its list
  uint64_t ramification = 1;
  bool at_infinity = false;
};

// A place with coordinates in the number field Q[θ]/(minpoly).
struct AlgebraicPlace {
  QPoly minpoly;        // monic
  QPoly x;              // x-coordinate, a polynomial in θ of degree below deg minpoly
  QPoly y;              // y-coordinate, likewise
  BigInt multiplicity;  // its coefficient in a divisor (0 until a component fills it)
  bool at_infinity = false;
};

struct TorsionAnswer {
  uint32_t code = 2;  // 0 torsion, 1 not torsion, 2 undecided
  uint32_t order = 1;
};

// The torsion test of a divisor on the Jacobian of y^n = P: the rational
// places carry their integer multiplicity in `residue`, the algebraic ones in
// `multiplicity`.
using JacobianTorsionTest =
    std::function<TorsionAnswer(uint64_t n, const QPoly& p, const std::vector<PlaceResidue>& rational,
                                const std::vector<AlgebraicPlace>& algebraic)>;

}  // namespace quorvane
