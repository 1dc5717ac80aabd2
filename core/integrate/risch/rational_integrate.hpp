// Integration of rational functions of x over Q: the polynomial part term by
// term, the rational part by Hermite reduction over the squarefree factors
// of the denominator, the logarithmic part by the Rothstein-Trager method
// (rational residues, then algebraic ones).
//
// Contract: rational_integrate(f, x) is an antiderivative F of f, F′ = f,
// unsimplified and without a constant of integration, when f reads as a
// rational function of x with rational coefficients (expr_to_ratfn,
// core/algebra/expr_qpoly.hpp); a polynomial is integrated too (zero gives
// the Integer 0). Its terms: the polynomial part (one term), each Hermite
// term Mul[B, Pow(V, −j)] (a zero B kept as the Integer 0 factor), then the
// logarithmic terms of rothstein_trager.hpp or rothstein_trager_algebraic.hpp;
// one term stands alone, several form their Add. Absent, with nothing
// reported, when f is no such rational function or a method has no answer
// (an irreducible factor whose gcd over its residue field fails); it never
// records a derivation step.
//
// Caps: a numerator or denominator of degree above
// kMaxRationalIntegrandDegree, as read, is refused with IntegrationError
// NotImplemented naming the cap, before any gcd or factorisation (the
// factorisations over Q, which cannot be interrupted inside FLINT, grow much
// faster than the degree); so is an irreducible factor above
// kMaxRootSumFactorDegree with algebraic residues
// (rothstein_trager_algebraic.hpp). The conversion's own caps (LimitExceeded) pass
// through. A budget, when given, reaches the conversion, the gcds and the
// factorisations, so Ctrl-C stops a long run.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr int64_t kMaxRationalIntegrandDegree = 1000;

std::optional<ExprId> rational_integrate(ExprPool& pool, ExprId f, ExprId x, Budget* budget = nullptr);

}  // namespace quorvane
