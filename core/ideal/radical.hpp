// The radical of a polynomial ideal with rational coefficients.
//
// Contract:
// - radical(generators, order) checks the generators (EmptyGenerators, then
//   InconsistentNVars); a zero-dimensional ideal's radical is read in the
//   quotient ring of the generators' Grevlex basis (zero_dimensional.hpp),
//   any other's is radical_of_basis of their reduced basis.
// - radical_of_basis(B, order) first adjoins, pass after pass (at most n + 4),
//   the squarefree part of the first element univariate in each variable.
//   The result is returned only once it is shown radical: a zero-dimensional
//   ideal by Seidenberg's lemma (a squarefree eliminant in every variable);
//   an ideal whose Lex basis is linear in its leading variables is prime; the
//   elements linear in a leading variable are set aside and the rest is a
//   principal ideal (its squarefree part), a monomial ideal, or is decomposed
//   (primary.hpp) and the associated primes intersected. Otherwise
//   IdealError::NotCertified: a basis is never returned as the radical unless
//   it is one. The unit ideal gives [1], the empty basis (zero ideal) [].
// - The result is the reduced basis in `order`, tagged with it.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/groebner_basis.hpp"

namespace quorvane {

GroebnerBasis radical(std::vector<GbPoly> generators, MonomialOrder order, Budget* budget = nullptr);
GroebnerBasis radical_of_basis(const std::vector<GbPoly>& B, MonomialOrder order, Budget* budget = nullptr);

}  // namespace quorvane
