// The check every elliptic answer passes: the one antiderivative check
// (core/integrate/antiderivative_check.hpp) at its own points for P.
//
// Contract: verify_elliptic_answer differentiates F (diff) and simplifies,
// then compares with the integrand f = B·sqrt(P) at the check's abscissae
// (each gap within 1e-7 of the scale, passed over where P ≤ 1e-6) and at
// the points it spreads over P's real intervals (within 1e-6: these sit
// near branch points and far out, where double evaluation of the
// derivative loses a few more digits; passed over only where P ≤ 0, so an
// interval where P stays below 1e-6 is checked too); at least three points
// compared. Where the integrand is
// finite the derivative must have a real value (NaN or absent rejects,
// unless both neighbours at 1e-5·(1 + |a|) hold: an amplitude whose sine
// passes ±1 lies on a branch cut of EllipticF, and the continuation of the
// answer is not an antiderivative: for 1/sqrt(x^3 - x) on (-1, 0) its
// derivative is the integrand's negative; an infinite value, a pole, is
// passed over), so an answer is accepted only when it holds on every
// interval where the integrand is real; then the continuity test (no jump
// of an amplitude's arctangent inside such an interval). A failed
// differentiation or simplification rejects; an interrupt or exhausted
// Budget propagates.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// P is the radicand's expression, a polynomial over Q in x.
bool verify_elliptic_answer(ExprPool& pool, ExprId F, ExprId f, ExprId P, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
