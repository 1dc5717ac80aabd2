// Integrands with one radical y = a^(1/n) over one exponential or
// logarithmic level t over Q(x): f in K(t)(y), K = Q(x), such as
// sqrt(log(x))/x, (exp(x) + 1)^(1/3) or x·log(x)^(3/2).
//
// Contract: f = Σ c_i·y^i reduced modulo y^n − a; c_0 goes to the whole
// integration driver, each c_i (i ≥ 1) to the Risch equation
// D y_i + (i/n)·(D a/a)·y_i = c_i on the level (since D y = (1/n)(D a/a)·y),
// and the answer Σ y_i·a^(i/n) (y^i written with cbrt(a) where every
// radical of a is a cbrt call: the real cube root, for which the equations
// hold as for any root) must pass verify_by_sampling. Done carries one
// step "risch_radical_over_transcendental". Failed (NonElementary) only when
// the residue criterion (residue_criterion.hpp) proves it. Every other shape
// or stage is NotApplicable: no radical or several, a radicand with other
// than one level, a level argument that is not a polynomial in x, a shape the
// conversions do not know, an index above kMaxTowerRadicalIndex, a failed
// integration of c_0, an equation without a solution found, a failed
// sampling check. Nothing partial survives a NotApplicable.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/budget.hpp"
#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"
#include "core/integrate/risch/tower_radical.hpp"
#include "core/risch/texpr.hpp"

namespace quorvane {

// The modulus and the elements hold n + 1 coefficients; beyond this index
// the method declines.
inline constexpr int64_t kMaxTowerRadicalIndex = 64;

// D h + f·h = g in K(t)(y), y^n = a, for f in K(t) (degree 0 in y): since
// D(h_i·y^i) = (D h_i + (i/n)·(D a/a)·h_i)·y^i, power by power
// D h_i + (f + (i/n)·w)·h_i = g_i on the level, w = D a/a. The powers below
// `from` are left zero. Absent when one power has no solution found.
template <class Level>
std::optional<std::vector<TExpr>> radical_ext_integrate(const Level& level, int64_t n, const TExpr& w, const TExpr& f,
                                                        const std::vector<TExpr>& g, size_t from,
                                                        Budget* budget = nullptr);

// Runs one radical method over a level. A failed differentiation, resultant
// or inner integration, or a size cap of the field arithmetic, declines the
// method (another may still apply); an exhausted budget still ends the call.
template <class Method>
IntegrationAttempt declining_on_failure(Budget* budget, Method&& method) {
  try {
    return method();
  } catch (const AreaError&) {
    return IntegrationNotApplicable{};
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return IntegrationNotApplicable{};
  }
}

// `radical` is f's one radical over a generator, as the integrand's
// classification found it (find_tower_radical).
IntegrationAttempt risch_radical_over_transcendental(ExprPool& pool, ExprId f, ExprId x, const TowerRadical& radical,
                                                     Budget* budget = nullptr, IntegrationRun* run = nullptr);

}  // namespace quorvane
