// The Risch tower driver: integrands that need the exponential or
// logarithmic case of the Risch algorithm, or hold one radical over an exp
// or log generator.
//
// Contract: risch_integrate_tower answers NotApplicable for every integrand
// until the exponential and logarithmic cases are built; the integration
// driver (core/integrate/integrate.hpp) then takes its elementary path. The
// pool is not touched.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

IntegrationAttempt risch_integrate_tower(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
