// Squarefree parts of integer polynomials, the one home of the algorithm:
// FLINT's gcd with the derivative.
//
// Contract: squarefree_part(p) is p / gcd(p, p′) (FLINT's gcd: content
// included, positive leading coefficient) when that gcd has positive degree,
// else p itself, so a squarefree p comes back unchanged, content and sign
// included; constants and zero come back unchanged. squarefree_primitive_part
// is the primitive part of that (positive leading coefficient; zero stays
// zero). is_squarefree(p) says whether gcd(p, p′) is a constant (true for
// constants and zero), the test squarefree_part makes. Nothing fails.
#pragma once

#include "core/flint/poly.hpp"

namespace quorvane {

FlintPoly squarefree_part(const FlintPoly& p);
FlintPoly squarefree_primitive_part(const FlintPoly& p);
bool is_squarefree(const FlintPoly& p);

}  // namespace quorvane
