// Integrands with one radical y = a^(1/n) over one exponential or
// logarithmic level t over Q(x): f in K(t)(y), K = Q(x), such as
// sqrt(log(x))/x, (exp(x) + 1)^(1/3) or x·log(x)^(3/2).
//
// Contract: f = Σ c_i·y^i reduced modulo y^n − a; c_0 goes to the whole
// integration driver, each c_i (i ≥ 1) to the Risch equation
// D y_i + (i/n)·(D a/a)·y_i = c_i on the level (since D y = (1/n)(D a/a)·y),
// and the answer Σ y_i·a^(i/n) must pass verify_by_sampling. Done carries one
// step "risch_radical_over_transcendental". Failed (NonElementary) only when
// the residue criterion (residue_criterion.hpp) proves it. Every other shape
// or stage is NotApplicable: no radical or several, a radicand with other
// than one level, a level argument that is not a polynomial in x, a shape the
// conversions do not know, an index above kMaxTowerRadicalIndex, a failed
// integration of c_0, an equation without a solution found, a failed
// sampling check. Nothing partial survives a NotApplicable.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

// The modulus and the elements hold n + 1 coefficients; beyond this index
// the method declines.
inline constexpr int64_t kMaxTowerRadicalIndex = 64;

IntegrationAttempt risch_radical_over_transcendental(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
