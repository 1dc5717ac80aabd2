// Zero-dimensional ideals: minimal polynomials in the quotient ring, the
// radical by Seidenberg's lemma and the primary decomposition by a generic
// linear form.
//
// Contract:
// - QuotientRing::of(I) is absent unless I (any generators, one n_vars) is
//   zero-dimensional and its normal set is within normal_set's caps.
// - minimal_polynomial(R, p) is the monic minimal polynomial of p in Q[x]/I,
//   as a primitive integer polynomial (degree at most dim Q[x]/I).
// - radical_ring(R) and zero_dimensional_radical(R, order) adjoin the
//   squarefree part of an element of I in each variable alone (one of R's
//   basis where there is one, else the eliminant) where it is not already
//   squarefree: by Seidenberg's lemma the result is radical.
// - Results in Lex come from the Grevlex basis by FGLM: Lex Buchberger from
//   a Grevlex basis, or Grevlex Buchberger from a Lex one, can take minutes
//   on ideals of a few dozen points whose bases take a millisecond.
// - zero_dimensional_primary(R, order) splits I by the irreducible factors of
//   the minimal polynomial of a linear form t (of a univariate element of
//   the basis when t is a variable) and certifies each part by degree: deg
//   of the factor = dim Q[x]/P for P the part's radical shows P maximal (t
//   generates the residue field), so the part is primary. A part the form
//   does not separate is split again with the next form: the variables
//   alone, x_{n-1} first, then kLinearFormAttempts generic forms, after
//   which the call fails with IdealError::NotCertified. The parts are
//   pairwise comaximal, so the components are irredundant with distinct
//   primes. Every part is formed by QuotientRing::plus.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/flint/poly.hpp"
#include "core/base/budget.hpp"
#include "core/groebner/fglm.hpp"
#include "core/groebner/groebner_basis.hpp"

namespace quorvane {

inline constexpr size_t kLinearFormAttempts = 8;

struct QuotientRing {
  std::vector<GbPoly> grevlex;                   // reduced Grevlex basis of I
  std::vector<std::vector<uint32_t>> standard;   // its standard monomials, ascending
  PositionIndex index;                           // standard monomials to coordinates
  size_t dimension = 0;
  size_t n_vars = 0;

  static std::optional<QuotientRing> of(const std::vector<GbPoly>& I, Budget* budget = nullptr);
  // The quotient by I + (extra) (polynomials in n_vars variables), absent for
  // the unit ideal. Found by one echelon form of the subspace the extra
  // elements span in this quotient, never by Buchberger: the basis of I plus
  // an element of large coefficients can take minutes there.
  std::optional<QuotientRing> plus(const std::vector<GbPoly>& extra, Budget* budget = nullptr) const;
};

FlintPoly minimal_polynomial(const QuotientRing& R, const GbPoly& p, Budget* budget = nullptr);

// f(p) for an integer polynomial f, in normal form modulo R's basis.
GbPoly compose(const QuotientRing& R, const FlintPoly& f, const GbPoly& p, Budget* budget = nullptr);

// The reduced basis in `order` of the zero-dimensional ideal whose reduced
// Grevlex basis is `grevlex`: Lex through FGLM where it does not give up.
GroebnerBasis zero_dimensional_basis(std::vector<GbPoly> grevlex, MonomialOrder order, Budget* budget = nullptr);

// The quotient by the radical of R's ideal.
QuotientRing radical_ring(const QuotientRing& R, Budget* budget = nullptr);
GroebnerBasis zero_dimensional_radical(const QuotientRing& R, MonomialOrder order, Budget* budget = nullptr);

// The quotient Q[x]/I of a zero-dimensional ideal as linear algebra: its
// standard monomials b_0 = 1, b_1, ... (sorted by degree), the matrix of
// multiplication by each variable in that basis (column j holds x_k·b_j in
// normal form, exactly), and the chain that builds each b_i as x_k·b_j with
// j < i (chain[i] = (j, k); chain[0] is not read).
struct QuotientMultiplications {
  std::vector<std::vector<uint32_t>> standard;
  std::vector<std::vector<std::vector<BigRat>>> by_variable;
  std::vector<std::pair<size_t, size_t>> chain;

  size_t dimension() const noexcept { return standard.size(); }
};

// From the reduced Grevlex basis `grevlex` (n variables) of a
// zero-dimensional ideal: n·D normal forms. Absent past normal_set's caps or
// for the unit ideal.
std::optional<QuotientMultiplications> quotient_multiplications(const std::vector<GbPoly>& grevlex, size_t n,
                                                                Budget* budget = nullptr);

// The number of distinct solutions of the zero-dimensional ideal whose
// reduced Grevlex basis is `grevlex` (n variables): the rank of the
// quotient's trace form, exact, without forming the radical (whose
// eliminants run to 10^5 bits for squares of lines). Absent past
// normal_set's caps or for the unit ideal, or when the bounds of
// FlintRatMat::distinct_points do not meet. The characteristic polynomials
// it needs hear the budget between two primes.
std::optional<size_t> distinct_solution_count(const std::vector<GbPoly>& grevlex, size_t n, Budget* budget = nullptr);
std::optional<size_t> distinct_solution_count(const QuotientMultiplications& m, Budget* budget = nullptr);

// (primary component, associated prime) pairs, both in `order`.
std::vector<std::pair<GroebnerBasis, GroebnerBasis>> zero_dimensional_primary(const QuotientRing& R,
                                                                             MonomialOrder order,
                                                                             Budget* budget = nullptr);

}  // namespace quorvane
