// The logarithmic part of a rational function with algebraic residues.
//
// Contract: a/d as for rothstein_trager_rational (d monic squarefree of
// degree ≥ 1, a coprime to d, deg a < deg d). a/d is split over the monic
// irreducible factors F_i of d (partial fractions, core/algebra) and each
// piece a_i/F_i is integrated by the form its degree allows:
// - degree 1: scaled_term(a_i, log(F_i));
// - degree 2, F = x² + p·x + q, a_i = a1·x + a0: (a1/2)·log(F) when a1 ≠ 0,
//   then with k = 2·a0 − a1·p and Δ = p² − 4·q, when k ≠ 0, the arctangent
//   k·sqrt(−Δ)^(−1)·atan((2·x + p)·sqrt(−Δ)^(−1)) for Δ < 0, or the
//   logarithms (k/2)·sqrt(Δ)^(−1)·(log(2·x + p − sqrt(Δ)) − log(2·x + p +
//   sqrt(Δ))) for Δ > 0, square roots left as sqrt calls of the rationals;
// - degree 3 and more: the residue ρ = a_i·F_i′^(−1) mod F_i of Q[x]/(F_i)
//   has the minimal polynomial R over Q (the squarefree part of the
//   Rothstein-Trager resultant res_x(a_i − α·F_i′, F_i), irreducible since
//   F_i is); R of degree 1 gives c·log(F_i) for the rational residue c,
//   otherwise in K = Q[α]/(R) the monic gcd G of F_i and a_i − α·F_i′ gives
//   RootSum(R(α), α, α·log(G)), G written with its coefficients as
//   expressions in α, its leading term Mul[1, x^n].
// α is the pool's symbol "$root$" (Domain Complex, commutative); it occurs
// in results only inside RootSum nodes. Absent when any step fails (no
// factor, factors not pairwise coprime, a gcd over K without positive
// degree); every term made is then dropped. Nodes are interned unsimplified;
// a budget, when given, is charged by the gcds and polled around the
// factorisations.
//
// Cap: a factor of degree above kMaxRootSumFactorDegree whose residue is not
// rational (it needs the gcd over K) is refused with IntegrationError
// NotImplemented naming the cap: the gcd's coefficients over K grow so fast
// that degree 60 takes seconds and degree 80 minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/qpoly.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The prefix of the bound variable of the RootSum nodes: each RootSum binds a
// fresh symbol (ExprPool::fresh_symbol), "$root$" and a number, so neither x
// nor a parameter of the integrand is captured by it.
inline constexpr const char* kRootSymbolName = "$root$";

inline constexpr int64_t kMaxRootSumFactorDegree = 48;

std::optional<std::vector<ExprId>> rothstein_trager_algebraic(const QPoly& a, const QPoly& d, ExprId x,
                                                              ExprPool& pool, Budget* budget = nullptr);
std::optional<std::vector<ExprId>> rothstein_trager_algebraic_over(const QPoly& a,
                                                                   const std::vector<QPoly>& factors, ExprId x,
                                                                   ExprPool& pool, Budget* budget = nullptr);

}  // namespace quorvane
