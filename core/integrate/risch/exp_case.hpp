// The exponential case of the Risch algorithm: ∫ f dx where θ = exp(η) is
// the top generator of f's tower.
//
// Contract: integrate_exp_tower reads f as a Laurent polynomial in θ
// (laurent_in_theta, core/risch/theta_terms.hpp) after rewriting every
// exp(q·η + c) of f with q rational and c constant as exp(c)·θ̃^n, θ̃ =
// exp(η/d) for d the common denominator of the q (θ̃ = θ when every q is an
// integer): so exp(2·x + 1) beside exp(x) is e·exp(x)^2, and the terms of
// one power are summed before any equation is solved. The part free of θ
// goes to the rule integrator, then, when the rules do not take it, to the
// whole integration driver; each power k ≠ 0 with coefficient a to the
// Risch equation v′ + k·η′·v = a, by the form of η′:
// - a polynomial over Q: solve_exp_rde (exp_rde.hpp), final step "risch_exp"
//   (before f);
// - a rational function over Q: solve_rational_rde_general, one step per
//   term ("risch_exp_rde_rational_eta", "..._rational_coeff"), final step
//   "risch_exp_rational_eta" (before the Integer 0);
// - μ·t for t = exp(ξ) a lower exponential with ξ′ = λ, μ and λ rational
//   constants: the equation in Q(x)[t, 1/t] solved from the top power of t
//   down, its bottom equation the consistency check ("risch_exp_lower_tower";
//   a coefficient that is a constant multiple of k·η′ gives
//   "risch_exp_nested_v1" for any η′), final step
//   "risch_exp_transcendental_eta" (before the Integer 0).
// A coefficient whose summands carry different constant factors outside Q
// (x² + exp(3)) is solved one constant at a time (the equation is linear);
// a share without solution is then NotImplemented, since the constants may
// be dependent over Q.
// The answer is the simplified sum (the simplifier's steps, then the final
// step), or the part free of θ as integrated when f has no power of θ.
// NonElementary is thrown only where a complete solver over Q(x) (or over
// Q(x)(t)) proved that an equation has no solution; every shape outside
// those fields (θ inside another function, a coefficient that is not a
// rational function of x, an η′ of another form) is NotImplemented naming
// it. Steps pushed before a failure stay in the log. A budget, when given,
// reaches every walk, conversion, solver and simplification.
#pragma once

#include <optional>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/integrate/integration_run.hpp"
#include "core/kernel/derivation.hpp"
#include "core/risch/tower.hpp"

namespace quorvane {

// The nonzero rational q with a = q·b (exactly for rational functions of x,
// else when the simplifier reduces a/b to a rational constant); absent when
// there is none or it is not found.
std::optional<BigRat> rational_multiple(ExprPool& pool, ExprId a, ExprId b, ExprId x, Budget* budget = nullptr);

// True when u′ = q·v′ for a rational q: exp(u) and exp(v) are powers of
// one generator up to constant factors (exp(2·x + 1) and exp(x/3)).
bool exp_arguments_commensurable(ExprPool& pool, ExprId u, ExprId v, ExprId x, Budget* budget = nullptr);

ExprId integrate_exp_tower(ExprPool& pool, ExprId f, const TowerLevel& level, ExprId x, DerivationLog& log,
                           Budget* budget = nullptr, IntegrationRun* run = nullptr);

}  // namespace quorvane
