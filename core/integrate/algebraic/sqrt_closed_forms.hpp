// Closed forms of ∫ B(x)·sqrt(P(x)) dx for P of degree 0, 1 and 2, the B
// part of the one-radical integrator (integrate_algebraic.hpp).
//
// Contract: each builds its answer unsimplified from the generator node g
// (the integrand's own sqrt(P) or P^(1/2), reused, never rebuilt), appends
// one named step (no side conditions) to `steps`, and returns the id, or an
// IntegrationError NotImplemented naming what it does not handle:
// - alg_sqrt_const (deg P = 0): g·∫B, the integral by the driver; its error
//   passes through unchanged. Step "alg_sqrt_const".
// - integrate_sqrt_linear (P = a·x + b, integers, a ≠ 0): an integer
//   polynomial B ("alg_poly_linear", coefficients exact on GMP integers),
//   B = P^k ("alg_p_power_linear"), B = C·P^k, C free of x
//   ("alg_rational_linear"); when P has no such integer coefficients, a
//   text that names P and says whether its coefficients are rational.
// - integrate_sqrt_quadratic (P = a·x² + b·x + c, integers, a ≠ 0): B
//   constant ("alg_const_sqrt_quad"), B linear with integer coefficients
//   ("alg_linear_sqrt_quad"), B = C·P^k for k = −1, 0, 1 ("alg_j0_quad",
//   "alg_sqrt_quad_base", "alg_p_3_2_quad", each step from P to the power's
//   integral), and any B with B·P a polynomial Q over Q, so B a polynomial
//   or Q/P ("alg_poly_over_sqrt_quad": R·sqrt(P) + λ·∫ dx/sqrt(P) with
//   Q = R′·P + R·P′/2 + λ); when P has no integer coefficients, the same
//   kind of text as for a linear P.
// The refusal's text names `written` when given (B as the integrand has it,
// before its caller took constant factors out), else B; in lowest terms
// where it reads as a rational function over Q whose numerator and
// denominator share a factor.
// A power of P is recognised by its base: the node P itself or any
// expression with the same expanded polynomial.
// The answers are real where the integrand is: ∫ dx/sqrt(P) is
// (1/sqrt(a))·log(u), u = 2·sqrt(a)·sqrt(P) + 2a·x + b, for a > 0 and
// b² < 4ac, (1/(2·sqrt(a)))·log(u²) for a > 0 and b² > 4ac (u < 0 where
// 2a·x + b < 0),
// −(1/sqrt(−a))·asin((2a·x + b)/sqrt(b² − 4ac)) for a < 0 < b² − 4ac (so
// ∫ sqrt(1 − x²) dx is x·sqrt(1 − x²)/2 + asin(x)/2), and for a square
// P = (2a·x + b)²/(4a), b² = 4ac, sqrt(P)·log((2a·x + b)²)/(2a·x + b).
// Where P < 0 everywhere the log form stands (a complex antiderivative).
#pragma once

#include <optional>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"

namespace quorvane {

using ClosedFormOutcome = std::variant<ExprId, IntegrationError>;

ClosedFormOutcome alg_sqrt_const(ExprPool& pool, ExprId B, ExprId g, ExprId x, DerivationLog& steps,
                                 Budget* budget = nullptr, IntegrationRun* run = nullptr);
ClosedFormOutcome integrate_sqrt_linear(ExprPool& pool, ExprId B, ExprId P, ExprId g, ExprId x,
                                        DerivationLog& steps, Budget* budget = nullptr,
                                        std::optional<ExprId> written = std::nullopt);
ClosedFormOutcome integrate_sqrt_quadratic(ExprPool& pool, ExprId B, ExprId P, ExprId g, ExprId x,
                                           DerivationLog& steps, Budget* budget = nullptr,
                                           std::optional<ExprId> written = std::nullopt);

}  // namespace quorvane
