// Primary decomposition of polynomial ideals with rational coefficients.
//
// Contract:
// - primary_decomposition(generators, order) returns (primary component,
//   associated prime) pairs whose intersection is the ideal; every pair is
//   certified: the prime is the component's radical and is shown prime, so the
//   component is primary. The unit ideal gives []; the zero ideal (every
//   generator zero) gives one pair of empty bases (the zero ideal is prime).
// - A zero-dimensional ideal is decomposed in the quotient ring of the
//   generators' Grevlex basis (zero_dimensional_primary): its components
//   are unique, one per prime, in the order the splits find them.
// - primary_split splits by a variable x_i (I = (I : x_i^∞) ∩ (I + x_i), taken
//   only when the intersection is checked equal to I) and, under Lex, by the
//   irreducible factors of the first element univariate in variable 0. An
//   ideal neither splits is certified directly: zero-dimensional ideals by a
//   generic linear form (zero_dimensional.hpp); otherwise the elements linear
//   in a leading variable are set aside (they identify the quotient with a
//   ring in fewer variables) and what remains is a principal ideal (split by
//   its factorisation), a monomial ideal (irreducible components), or is split
//   by the factors of an element when the intersection check allows. Anything
//   else fails with IdealError::NotCertified: nothing is labelled primary
//   unless shown.
// - Errors: EmptyGenerators and InconsistentNVars before any work, in that
//   order; RecursionDepth when a split would run at depth 49; NotCertified;
//   FactorizationFailed from the factor split. No partial result.
// - Bases are reduced in `order`. The decomposition is irredundant and its
//   primes are distinct, hence exactly the associated primes of the ideal:
//   components with one prime are intersected into the first of them, then
//   every component the others already cut out is dropped.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/groebner_basis.hpp"

namespace quorvane {

inline constexpr size_t kMaxPrimarySplitDepth = 48;

struct PrimaryComponent {
  GroebnerBasis primary;
  GroebnerBasis associated_prime;
};

std::vector<PrimaryComponent> primary_decomposition(std::vector<GbPoly> generators, MonomialOrder order,
                                                    Budget* budget = nullptr);
std::vector<PrimaryComponent> primary_split(const GroebnerBasis& I, MonomialOrder order, size_t depth,
                                            Budget* budget = nullptr);

}  // namespace quorvane
