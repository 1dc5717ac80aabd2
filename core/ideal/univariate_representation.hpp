// The solutions of a zero-dimensional ideal as the roots of one polynomial
// in one variable (a rational univariate representation), with their
// multiplicities, proven.
//
// Contract:
// - univariate_representation(m, generators, budget) takes the quotient's
//   multiplication matrices `m` (quotient_multiplications) and generators
//   of the same ideal (a square system's own equations, n variables each).
//   It returns a linear form ℓ = Σ form_k·x_k with small integer
//   coefficients, a monic square-free f (ℓ's eliminant over the reduced
//   ideal), its monic irreducible factors over Q with the multiplicity of
//   the solutions at their roots, and polynomials g_0 coprime to f and
//   g_1, ..., g_n of lower degree such that the solutions are exactly the
//   points x(θ) = (g_1(θ)/g_0(θ), ..., g_n(θ)/g_0(θ)) over the roots θ of f,
//   one for each root, with ℓ(x(θ)) = θ: deg f is the number of distinct
//   solutions. A real root θ gives a real solution and a non-real one a
//   non-real solution.
// - How: ℓ runs through a fixed list (each variable, last first, then
//   Σ (k + 1)^a·x_k for a = 1, ..., 8). The degree of ℓ's square-free
//   eliminant is read modulo word primes (a prime can only lower it);
//   g_v = Σ_j T^j Σ_(i>j) f_i·tr(v·ℓ^(i−j−1)) (Rouillier's polynomials, the
//   traces those of multiplication on the quotient) are formed modulo word
//   primes and lifted by Chinese remainders and rational reconstruction.
//   The candidate two lifts agree on is then proven exactly
//   (core/ideal/representation_check.hpp): every generator vanishes on its
//   points, and the quotient's traces are those of its points with their
//   multiplicities, which leaves no other solution. Where ℓ does not
//   separate the solutions the checks fail and the next form is tried. No
//   step relies on a prime being lucky: an unlucky one is passed over,
//   lengthens the lift or fails the form.
// - Absent when no form of the list gives a proven representation. The
//   budget is charged per prime and per product of the checks, and its
//   limits and interrupts propagate (LimitExceeded, Interrupted).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/groebner/gb_poly.hpp"
#include "core/ideal/zero_dimensional.hpp"

namespace quorvane {

struct UnivariateRepresentation {
  std::vector<int64_t> form;  // ℓ's coefficient of each variable
  FlintRatPoly eliminant;     // f, monic and square-free
  FlintRatPoly denominator;   // g_0
  std::vector<FlintRatPoly> numerators;  // g_1, ..., g_n
  std::vector<FlintRatPoly> factors;     // f's monic irreducible factors over Q (its rational roots at degree 1)
  std::vector<uint32_t> multiplicities;  // of the solutions at each factor's roots
};

std::optional<UnivariateRepresentation> univariate_representation(const QuotientMultiplications& m,
                                                                  const std::vector<GbPoly>& generators,
                                                                  Budget* budget = nullptr);

}  // namespace quorvane
