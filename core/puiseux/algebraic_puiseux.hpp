// Puiseux expansions at x = 0 with algebraic coefficients: the rational
// expansions of newton_puiseux and, besides them, the branches that pass
// through or continue with an algebraic number, each record with its
// coefficients in one number field K = Q[z]/(m) given by the monic minimal
// polynomial m of the one new algebraic number z. A record over K of degree d
// stands for d conjugate branches, one for each root of m taken as z.
//
// Completeness: every branch with y(0) finite is returned. While the
// coefficients found are rational, every edge polynomial is factored over Q:
// linear factors are followed over Q, and each factor of higher degree opens
// its number field K. Inside K every edge polynomial is factored over K
// (core/algebra/number_field_factor.hpp): a linear factor is followed in K,
// and a factor of higher degree opens K(β) = Q(γ) for its root β, as one
// number field again, to which the branch so far is carried. So the records'
// field degrees add up to the number of branches with y(0) finite, deg_y f
// when the leading coefficient in y does not vanish at x = 0, and the
// ramification indices over each place add up to it likewise.
//
// An operation the library offers: no other operation of the system calls
// it (the integrators read the rational expansions of puiseux.hpp), so its
// callers are the library's users and its tests.
//
// Contract: inputs are read, never changed; no error value. The rational
// stage stops after the depth limit of the rational recursion (its branches
// beyond are the cut rational records); inside a field the limit is
// kNumberFieldBranchDepthLimit. Size caps as in core/puiseux/puiseux.hpp; the
// budget (the thread's current one when none is given) is charged and polled
// at every level of every stage (core/puiseux/newton_recursion.hpp) and
// around each factorisation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/algebra/number_field.hpp"
#include "core/puiseux/puiseux.hpp"

namespace quorvane {

using NfTerm = SeriesTerm<QPoly>;
using NfPuiseuxPoly = PuiseuxPolyOver<NumberField>;

// A branch found inside a number field, in the field where it ended (K, or
// an extension a non-linear edge opened): its terms over Q[w]/(modulus) and
// whether they are exact, as SeriesBranch.
struct NfBranch {
  std::vector<NfTerm> terms;
  bool exact = false;
  QPoly modulus;
};

// Calls at depths 0 … 48 of the recursion inside a number field proceed.
inline constexpr uint32_t kNumberFieldBranchDepthLimit = 48;

struct AlgebraicPuiseuxExpansion {
  std::vector<NfTerm> terms;     // exponents increasing, no zero coefficient
  std::optional<QPoly> modulus;  // m, monic irreducible; absent when every coefficient is rational
  uint64_t field_degree = 1;     // deg m, 1 without a modulus
  uint64_t ramification = 1;     // lcm of the exponents' denominators
  std::optional<BigRat> truncation;  // as in PuiseuxExpansion
};

std::vector<AlgebraicPuiseuxExpansion> newton_puiseux_algebraic(std::span<const BivariateTerm> terms, uint32_t n,
                                                                Budget* budget = nullptr);

// The records that enter a number field below the rational series `prefix`
// (exponents measured in the expansion's x, the last one t): f is the curve
// after the prefix's substitutions, `remaining` the budget left, `order` the
// n of newton_puiseux_algebraic. Purely rational branches are not reported.
std::vector<AlgebraicPuiseuxExpansion> newton_recursion_factoring(const PuiseuxPoly& f, const BigRat& remaining,
                                                                  const std::vector<PuiseuxTerm>& prefix,
                                                                  uint32_t order, Budget* budget = nullptr);

// The recursion inside K, each edge polynomial factored over K. The branches
// start with `head` (terms over K found before, carried into any extension;
// the new exponents follow its last one), exponents measured in f's x.
std::vector<NfBranch> nf_newton_recursion(const NumberField& k, const NfPuiseuxPoly& f, const BigRat& remaining,
                                          uint32_t depth, const std::vector<NfTerm>& head = {},
                                          Budget* budget = nullptr);

// f(x, x^s·(c + y)) over K, divided by the lowest power of x in it.
NfPuiseuxPoly nf_puiseux_substitute(const NumberField& k, const NfPuiseuxPoly& f, const BigRat& s, const QPoly& c);

// f with every coefficient a constant of K.
NfPuiseuxPoly to_number_field(const NumberField& k, const PuiseuxPoly& f);

// Keeps, in place and in order, the terms with a nonzero coefficient and an
// exponent below `order`; only the zero test applies when `exact` is set.
void truncate_terms(std::vector<NfTerm>& terms, bool exact, const BigRat& order);

}  // namespace quorvane
