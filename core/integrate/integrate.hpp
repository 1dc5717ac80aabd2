// The integration driver: ∫ f dx with a derivation log.
//
// Contract: integrate(pool, f, x) is an antiderivative of f with respect to
// x, passed once through the default simplifier, with the steps of the
// method that found it followed by the simplifier's; or an IntegrationError
// (integration_error.hpp), thrown. A product with a factor free of x that
// is no rational number (π, sqrt(2), a parameter; nested products and
// integer powers of products opened, and a chain of products nested past
// that reading followed down its one factor in x, each product once) is
// c·r: r, which holds no such factor of its own, takes the routing below,
// then the step "constant_multiple_rule" (f → c·∫r, simplified) and the
// simplifier's follow its steps; where r has no elementary antiderivative,
// c proven zero gives 0 (step "constant_rule"), c not proven nonzero is
// NotImplemented, and only c proven nonzero keeps the verdict. Every other
// integrand, and every term of a sum taken term by term, is routed by
// structural tests (routing.hpp), in this order:
// 1. needs_exp_case, needs_log_case or a radical over an exp/log generator
//    (find_tower_radical): the Risch tower driver;
// 2. otherwise a radical whose radicand depends on x (a constant one such as
//    sqrt(2) or 4^(1/4) is a number of the coefficient field) or a cube root
//    of x: the algebraic dispatcher;
// 3. otherwise, and whenever the chosen integrator answers NotApplicable
//    (one that is not built yet does for everything), the elementary path:
//    the log-derivative rule (step "log_derivative_rule"), the logarithmic-
//    integral and Ei/Si/Ci/Shi/Chi checks (NonElementary with the
//    criterion), the rule integrator (its steps), then rational-function
//    integration (step "rothstein_trager"), once more with the constants the
//    zero test proves rational written as those rationals
//    (rational_constants.hpp: 1/(x^2 + exp(log(2))) is 1/(x^2 + 2)) when
//    that changes the integrand; when neither takes a sum whole,
//    each of its terms (nested sums opened) through the whole driver, the
//    simplified sum carrying the terms' steps in order; and when that fails
//    too, the rules' NotImplemented. A Done or Failed outcome of an
//    integrator is returned unchanged. An integrand routed to the elementary
//    path that it cannot take and that has exp or log generators goes to the
//    Risch tower driver after all: its answer or its NonElementary proof is
//    the result, any other failure leaves the elementary path's error.
// Before any route, an integrand without a value (undefined_at,
// core/zero_test/undefined_at.hpp: a division by zero or a call at a pole,
// written with numbers or proven by the one zero test, 1/sin(0),
// log(x - x), tan(2·atan(1))) is the IntegrationError DivisionByZero; so is
// an answer without a value (0^-1 from a divisor only a method's own field
// saw vanish, exp(x)^2 - exp(2x)): it is never returned.
// Dependence on x is the kernel's (core/kernel/dependence.hpp): Piecewise,
// BigO, RootSum, predicates and quantifiers that hold x free are not constants.
// Caps: every cap reached on the integrand's size (conversions, resultants,
// dense degrees) is the IntegrationError NotImplemented "integrand beyond a
// size cap: {why}", and the degree caps of rational integration
// (kMaxRationalIntegrandDegree, kMaxRootSumFactorDegree) are NotImplemented
// with texts naming them; the budget's own
// limit stays LimitExceeded and its stop Interrupted. A budget, when given,
// reaches every walk, conversion, gcd and factorisation. An id the pool never
// issued is a ContractViolation. A method that integrates a sub-integrand
// passes the run it was given (integration_run.hpp), so the Risch tower
// driver's bounds see the whole recursion; a call given none starts its own.
// Nothing is kept between calls; nodes interned stay in the pool.
#pragma once

#include "core/base/budget.hpp"
#include "core/integrate/integration_run.hpp"
#include "core/kernel/derivation.hpp"

namespace quorvane {

DerivedResult integrate(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr, IntegrationRun* run = nullptr);

}  // namespace quorvane
