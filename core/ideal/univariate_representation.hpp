// The distinct solutions of a zero-dimensional ideal as the roots of one
// polynomial in one variable (a rational univariate representation), proven.
//
// Contract:
// - univariate_representation(m, generators, distinct, budget) takes the
//   quotient's multiplication matrices `m` (quotient_multiplications), the
//   generators of the same ideal (a square system's own equations, n
//   variables each) and the number of its distinct solutions `distinct`
//   (distinct_solution_count). It returns a linear form ℓ = Σ form_k·x_k
//   with small integer coefficients, a monic square-free f of degree
//   `distinct` (the eliminant of ℓ over the reduced ideal) and polynomials
//   g_0 coprime to f and g_1, ..., g_n of lower degree such that the
//   solutions are exactly the points x(θ) = (g_1(θ)/g_0(θ), ...,
//   g_n(θ)/g_0(θ)) over the roots θ of f, one for each root, with
//   ℓ(x(θ)) = θ. A real root θ gives a real solution and a non-real one a
//   non-real solution.
// - How: ℓ is the first form of a fixed list (each variable, last first,
//   then Σ (k + 1)^a·x_k for a = 1, 2, ...) whose characteristic polynomial
//   modulo a word prime has a square-free part of degree `distinct`; its
//   degree over Q can only be larger, and it counts the values ℓ takes on
//   the solutions, so ℓ separates them. g_v = Σ_j T^j Σ_(i>j) f_i·tr(v·ℓ^(i−j−1))
//   (Rouillier's polynomials, the traces those of multiplication on the
//   quotient) is formed modulo word primes and lifted by Chinese
//   remainders and rational reconstruction; the candidate is checked
//   exactly over Q before it is returned: f square-free, g_0 coprime to f,
//   Σ form_k·g_k ≡ T·g_0 and every generator F of total degree d,
//   homogenised as g_0^d·F(g_1/g_0, ..., g_n/g_0), ≡ 0 modulo f. The check
//   alone makes every root of f a solution, distinct ones for distinct
//   roots; being `distinct` of them they are all. No step relies on a
//   prime being lucky: an unlucky one is passed over or lengthens the lift.
// - Absent when no form of the list separates the solutions. The budget is
//   charged per prime and per product of the check, and its limits and
//   interrupts propagate (LimitExceeded, Interrupted).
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
};

std::optional<UnivariateRepresentation> univariate_representation(const QuotientMultiplications& m,
                                                                  const std::vector<GbPoly>& generators,
                                                                  size_t distinct, Budget* budget = nullptr);

}  // namespace quorvane
