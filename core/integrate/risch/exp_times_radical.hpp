// f = exp(η)·g with η a polynomial in x and g in K(s)(y): s a second
// exponential or logarithmic level over K = Q(x), y = a^(1/n) one radical
// over s (exp(x)·sqrt(log(x))). The antiderivative is sought as h·exp(η),
// h in K(s)(y) solving D h + η′·h = g (radical_ext_integrate).
//
// Contract: Done with one step "risch_exp_times_radical_over_tower" after
// the answer passes verify_by_sampling; otherwise NotApplicable, never
// Failed: no radical or several, a radicand with other than one level, no
// exponential level besides the radicand's with a polynomial argument, or
// more than one, g still holding exp(η), a failed conversion, no solution
// found, a zero solution, a failed check.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/tower_radical.hpp"

namespace quorvane {

// `radical` is f's one radical over a generator, as the integrand's
// classification found it (find_tower_radical).
IntegrationAttempt risch_exp_times_radical_over_tower(ExprPool& pool, ExprId f, ExprId x, const TowerRadical& radical,
                                                      Budget* budget = nullptr);

}  // namespace quorvane
