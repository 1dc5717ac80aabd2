// The algebraic dispatcher: integrands with a radical of the integration
// variable, and the one-radical integrator for A(x) + B(x)·sqrt(P(x)).
//
// Contract: integrate_algebraic answers Done or Failed, never NotApplicable.
// Before any method looks at it, the integrand is brought to one form:
// every radicand that is a polynomial over Q but not written out ((x + 1)^2,
// x·(x − 1)·(x + 1)) is replaced by its expanded polynomial, and a power
// r^(p/2), p ≠ 1, becomes (r^(1/2))^p, so x^(3/2) and x^(−1/2) are powers of
// the one generator x^(1/2). Then, in this order:
// 1. the genus-0 parametrisation (parametrize.hpp); Done ends the search;
// 2. simple radical integration (simple_radical.hpp); Done or Failed ends it;
// 3. algebraic_risch; Done or a Failed other than NotImplemented ends it;
// 4. on its NotImplemented, the Euler substitution (parametrize.hpp); Done
//    ends the search. NotApplicable ends it with a refusal that names the
//    cause: where a substitution (1 or 4) applied, what it met (its
//    integral in the parameter refused, answered with algebraic residues,
//    or failing the check; parametrize.hpp's obstacles), since it takes any
//    weight of the radical; else algebraic_risch's failure, followed by
//    Euler's finding no rational point on y^2 = P where it found none.
//
// algebraic_risch accepts exactly one generator g, a sqrt(P) call or a power
// P^(1/2) (generators: sqrt calls of one argument and powers with a Rational
// exponent that depend on x, not entered; other calls and bases of other
// powers are searched; sqrt(2) is a number), splits the integrand as A + B·g (split_sqrt_part, exact
// rational arithmetic of pairs: (A1 + B1·g)(A2 + B2·g), powers by squaring,
// inverses by the conjugate), integrates A by the driver and B·g by the
// closed forms of sqrt_closed_forms.hpp for deg P ≤ 2, for deg P ≥ 3 by the
// algebraic part v·g with v′ + P′/(2P)·v = B over Q(x) (step
// "alg_integral_part_sqrt"). The answer is simplified once, the steps of the
// methods then the simplifier's then "algebraic_risch". Failures
// (IntegrationError NotImplemented, E-INT-001): "algebraic integrator
// requires exactly one sqrt(P(x)) generator; multiple or nested generators
// are not supported" (a single root of another index, cbrt(x + π), is named
// instead, with what the methods for such roots need of it and lack),
// "could not decompose integrand into A(x) +
// B(x)·sqrt(P(x)); expression structure is not supported", "radicand P is
// not a polynomial in the variable" and "weight B is not a rational
// function" (each followed by what P or B is and why it is not taken),
// "non-squarefree radicand at deg ≥ 3", and, for a squarefree P of degree
// ≥ 3 without algebraic part, "logarithmic part of ∫ B·sqrt(P) over a curve
// of genus ≥ 1 is not decided": no verdict of non-elementarity is given
// without a decision on the logarithmic part. The closed forms' and the
// driver's failures pass through unchanged. Nodes interned stay in the pool;
// a budget reaches every conversion, simplification and inner integration.
#pragma once

#include <optional>
#include <utility>

#include "core/base/budget.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/integration_run.hpp"

namespace quorvane {

IntegrationAttempt integrate_algebraic(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr,
                                       IntegrationRun* run = nullptr);
IntegrationAttempt algebraic_risch(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr,
                                   IntegrationRun* run = nullptr);

// The integrand with its polynomial radicands expanded and its half-integer
// powers written over r^(1/2), as the dispatcher sees it.
ExprId normalize_radicals(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

// (A, B) with e = A + B·g for g = sqrt(P); absent when e holds g inside
// another radical or function, or under a power that is not an Integer.
std::optional<std::pair<ExprId, ExprId>> split_sqrt_part(ExprPool& pool, ExprId e, ExprId g, ExprId P);

}  // namespace quorvane
