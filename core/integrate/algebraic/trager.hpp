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
#include <span>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/curves/places.hpp"
#include "core/integrate/algebraic/residues.hpp"

namespace quorvane {

// The vector lists are parallel to their place lists; a vector shorter than
// dim counts as padded with zeros, entries beyond dim are ignored.
TorsionAnswer trager_log(uint64_t n, const QPoly& p, std::span<const PlaceResidue> rational,
                         std::span<const std::vector<BigRat>> rational_vectors,
                         std::span<const AlgebraicPlace> algebraic,
                         std::span<const std::vector<BigRat>> algebraic_vectors, size_t dim,
                         const JacobianTorsionTest& torsion, Budget* budget = nullptr);

}  // namespace quorvane
