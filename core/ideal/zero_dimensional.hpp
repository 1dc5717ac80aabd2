// Zero-dimensional ideals: minimal polynomials in the quotient ring, the
// radical by Seidenberg's lemma and the primary decomposition by a generic
// linear form.
//
// Contract:
// - QuotientRing::of(I) is absent unless I (any generators, one n_vars) is
//   zero-dimensional and its normal set is within normal_set's caps.
// - minimal_polynomial(R, p) is the monic minimal polynomial of p in Q[x]/I,
//   as a primitive integer polynomial (degree at most dim Q[x]/I).
// - zero_dimensional_radical(R, order) adjoins the squarefree part of the
//   eliminant of every variable: by Seidenberg's lemma the result is radical.
// - zero_dimensional_primary(R, order) splits I by the irreducible factors of
//   the minimal polynomial of a linear form t and certifies each part by
//   degree: deg of the factor = dim Q[x]/P for P the part's radical shows P
//   maximal (t generates the residue field), so the part is primary. A part
//   the form does not separate is split again with the next form; after
//   kLinearFormAttempts forms the call fails with IdealError::NotCertified.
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
  std::vector<GbPoly> grevlex;  // reduced Grevlex basis of I
  PositionIndex index;          // standard monomials to coordinates
  size_t dimension = 0;
  size_t n_vars = 0;

  static std::optional<QuotientRing> of(const std::vector<GbPoly>& I, Budget* budget = nullptr);
};

FlintPoly minimal_polynomial(const QuotientRing& R, const GbPoly& p, Budget* budget = nullptr);

// f(p) for an integer polynomial f, in p's variables.
GbPoly compose(const FlintPoly& f, const GbPoly& p);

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
