// Trager's criterion on the residue divisor of B·y dx on y^n = P: the
// residues, given as coordinate vectors over Q, are written in a Q-basis of
// the space they span, which splits the divisor into one divisor with integer
// multiplicities per basis element; an elementary logarithmic part needs
// every one of them to be torsion in the Jacobian. No logarithm is built.
//
// Contract: inputs are read. Codes: 0 every component torsion (order = lcm of
// the orders, 0 when a component's order is 0 or the lcm passes 32 bits),
// 1 a component is not torsion, 2 undecided (mismatched lists, no places, or
// no torsion test given), other codes as the torsion test returns them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/algebraic/residues.hpp"

namespace quorvane {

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

// The vector lists are parallel to their place lists; a vector shorter than
// dim counts as padded with zeros, entries beyond dim are ignored.
TorsionAnswer trager_log(uint64_t n, const QPoly& p, std::span<const PlaceResidue> rational,
                         std::span<const std::vector<BigRat>> rational_vectors,
                         std::span<const AlgebraicPlace> algebraic,
                         std::span<const std::vector<BigRat>> algebraic_vectors, size_t dim,
                         const JacobianTorsionTest& torsion, Budget* budget = nullptr);

}  // namespace quorvane
