// The exact checks that make a candidate univariate representation of a
// zero-dimensional ideal's solutions a proven one
// (core/ideal/univariate_representation.hpp builds the candidates).
//
// Contract:
// - vanishes_on_representation(r, generators, budget): f monic, square-free,
//   g_0 coprime to it, Σ form_k·g_k ≡ T·g_0 modulo f, and every generator F
//   of total degree d, homogenised as g_0^d·F(g_1/g_0, ..., g_n/g_0), ≡ 0
//   modulo each irreducible factor φ of f (FLINT's factorisation, written
//   to r.factors: a rational root is a rational point to substitute).
//   True makes every root θ of f a solution x(θ), with ℓ(x(θ)) = θ, so
//   distinct roots give distinct solutions.
// - accounts_for_every_solution(r, m, residues, budget): with multiplicity
//   m_φ for each factor φ (r.multiplicities), whether the trace form of the
//   quotient is that of those points: tr(L_b) = Σ_φ m_φ·Σ_(θ: φ(θ) = 0)
//   b(x(θ)) for every standard monomial b. Both sides of every identity are
//   rationals whose difference, times the product of the matrices'
//   denominators that b's exponents take and the right side's own
//   denominator, is an integer Z_b of known size (|tr(L_b)| is at most
//   dim·Π‖M_k‖^(e_k)): the left side is formed modulo word primes
//   (`residues` holds the rows of traces modulo the primes already met)
//   until their product passes every |Z_b|, and checked to vanish modulo
//   each. True proves the representation's points are all the solutions,
//   with those multiplicities: the functional g ↦ Σ_s μ_s·g(s) that the
//   traces give is then Σ_θ m_θ·g(x(θ)), and a solution that is no x(θ)
//   would take a positive weight where the right side has none.
// - Exact throughout; the budget is charged per product and per prime.
#pragma once

#include <flint/nmod_mat.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/mat.hpp"
#include "core/ideal/univariate_representation.hpp"

namespace quorvane {

bool vanishes_on_representation(UnivariateRepresentation& r, const std::vector<GbPoly>& generators, Budget* budget);

// The multiplication matrices read once as integer matrices over one
// denominator each, for their images modulo word primes.
class MatrixImages {
 public:
  explicit MatrixImages(const QuotientMultiplications& m);

  size_t count() const noexcept { return numerators_.size(); }
  // The matrices modulo the word prime p, absent when p divides a
  // denominator.
  std::optional<std::vector<NmodMat>> modulo(mp_limb_t p) const;

 private:
  std::vector<FlintMat> numerators_;
  std::vector<BigInt> denominators_;
};

// The row of tr(L_b) over the standard monomials b, modulo the prime p.
struct TraceResidues {
  mp_limb_t p;
  std::vector<mp_limb_t> traces;
};

// tr(L_{b_j}) for every standard monomial b_j modulo p, from the matrices'
// images: as (L_{b_j})_ii = (L_{b_i})_ij, the row is Σ_i e_i^T·L_{b_i},
// formed from the chain's leaves up (a_j += a_i·M_k for chain[i] = (j, k),
// a_i = e_i to begin with), one vector-matrix product for each monomial.
std::vector<mp_limb_t> trace_residues(const std::vector<NmodMat>& by_variable,
                                      const std::vector<std::pair<size_t, size_t>>& chain, Budget* budget);

bool accounts_for_every_solution(const UnivariateRepresentation& r, const QuotientMultiplications& m,
                                 const MatrixImages& images, std::vector<TraceResidues> residues,
                                 Budget* budget);

}  // namespace quorvane
