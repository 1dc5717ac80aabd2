// The logarithmic case of the Risch algorithm: ∫ f dx where θ = log(u) is
// the chosen generator of f's tower.
//
// Contract: integrate_log_tower reads f as a polynomial a_0 + … + a_n·θ^n
// with coefficients free of θ (laurent_in_theta, core/risch/theta_terms.hpp;
// a negative power of θ is refused)
// and integrates it by recursion on the degree: a leading coefficient that is
// a constant multiple of θ′ = u′/u gives c·θ^(n+1)/(n+1) (step
// "risch_log_deriv_poly"); otherwise integration by parts moves
// n·P·θ′ (P = ∫ a_n) onto a_(n−1) (step "risch_log_ibp"); a sum whose
// summands are partly of either kind is split between the two (no step of its
// own). An antiderivative of a_n is first written over the tower below θ
// and θ itself (the logarithms of the coefficients and of u: a logarithm
// not among them whose derivative is a rational multiple of one of theirs,
// θ′ first, becomes that multiple, up to a constant): w0 + w1·θ with w1
// constant is split into the logarithmic derivative w1·θ′ and the part w0
// taken by parts; any other dependence on θ is refused (NotImplemented
// "... introduces the current log generator"), and so is a logarithm left
// outside that tower ("... introduces a logarithm outside the tower below
// θ": the integral would need a dilogarithm), so the recursion only ever
// lowers the degree and never grows the tower. θ′ is taken in lowest terms
// where it is a rational function. The constant coefficient is integrated in the base field
// by integrate_base: the rule integrator, rational integration, a rational
// antiderivative over a number field (rational_antiderivative_over_number_field,
// coefficient_field.hpp), then the whole integration driver, whose
// NonElementary passes through unchanged. Each level of the recursion
// simplifies its answer; the constant case returns its product unsimplified.
// Failures are IntegrationErrors, thrown; steps pushed before a failure stay
// in the log. A budget, when given, reaches every walk, conversion and
// simplification.
#pragma once

#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/integrate/integration_run.hpp"
#include "core/kernel/derivation.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

ExprId integrate_log_tower(ExprPool& pool, ExprId f, const TowerLevel& level, ExprId x, DerivationLog& log,
                           Budget* budget = nullptr, IntegrationRun* run = nullptr);

// The polynomial Σ coefficients[i]·θ^i, θ = log(u).
ExprId integrate_log_poly(ExprPool& pool, std::vector<ExprId> coefficients, ExprId theta, ExprId u, ExprId x,
                          DerivationLog& log, Budget* budget = nullptr, IntegrationRun* run = nullptr);

// (flag, m): a = m·u′/u with m free of x exactly when the flag is set: over
// Q(x) when a's non-constant factors and u′/u are rational functions, else
// when the simplifier frees a·u/u′ of x. m is simplified in the second case
// only.
std::pair<bool, ExprId> log_derivative_multiple(ExprPool& pool, ExprId a, ExprId u, ExprId x,
                                                Budget* budget = nullptr);

// ∫ a dx for a free of the generator.
ExprId integrate_base(ExprPool& pool, ExprId a, ExprId x, DerivationLog& log, Budget* budget = nullptr,
                      IntegrationRun* run = nullptr);

}  // namespace quorvane
