// The algebraic dispatcher: integrands with a radical of the integration
// variable.
//
// Contract: integrate_algebraic answers NotApplicable for every integrand
// until the algebraic-function integrators are built; the integration driver
// (core/integrate/integrate.hpp) then takes its elementary path. The pool is
// not touched.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"

namespace quorvane {

IntegrationAttempt integrate_algebraic(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
