// Ideal operations through one extra variable t, and the ideal tests.
//
// Contract:
// - The extra variable is variable 0 of a ring with n + 1 variables; variable
//   k of the input becomes k + 1 there. Elimination of t needs an elimination
//   order, so eliminate_extra_variable, saturate_by_polynomial,
//   saturate_by_variable and intersect_ideals always compute under Lex and
//   return the reduced Lex basis, whatever order the caller works in (the
//   caller recomputes in its own order where it needs one).
// - same_ideal(A, B) is exact equality of the ideals when A and B are Groebner
//   bases in their own orders; contains_all(A, F) is F ⊆ (A) under the same
//   condition. Both stop at the first nonzero remainder.
// - Inputs are read only; every result is new. No operation reports an error
//   of its own: Groebner computations may throw LimitExceeded or Interrupted
//   through a Budget.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/groebner_basis.hpp"

namespace quorvane {

// True when some element is a nonzero constant.
bool is_unit_ideal(const std::vector<GbPoly>& polys);

// p with a 0 in front of every exponent vector (n_vars + 1 variables).
GbPoly lift_extra_variable(const GbPoly& p);
// The terms of p free of variable 0, with that entry removed (n_vars - 1
// variables); p must have a variable.
GbPoly drop_extra_variable(const GbPoly& p);

// The reduced Lex basis of (L) ∩ Q[x_1 .. x_n], as polynomials in n variables.
GroebnerBasis eliminate_extra_variable(std::vector<GbPoly> L, Budget* budget = nullptr);
// I : h^∞ as a reduced Lex basis; I lists generators in n variables (at least
// one), h has n variables.
GroebnerBasis saturate_by_polynomial(const std::vector<GbPoly>& I, const GbPoly& h, Budget* budget = nullptr);
// I : x_i^∞ as a reduced Lex basis.
GroebnerBasis saturate_by_variable(const std::vector<GbPoly>& I, size_t i, Budget* budget = nullptr);
// A ∩ B as a reduced Lex basis; both in n variables. An empty side is the zero
// ideal, so the intersection is empty.
GroebnerBasis intersect_ideals(const std::vector<GbPoly>& A, const std::vector<GbPoly>& B,
                               Budget* budget = nullptr);

// Every element of F has normal form zero modulo the basis A.
bool contains_all(const GroebnerBasis& A, const std::vector<GbPoly>& F);
bool same_ideal(const GroebnerBasis& A, const GroebnerBasis& B);

// The reduced basis of I + (extra) in `order`.
GroebnerBasis add_generators(const std::vector<GbPoly>& I, const std::vector<GbPoly>& extra, MonomialOrder order,
                             Budget* budget = nullptr);

}  // namespace quorvane
