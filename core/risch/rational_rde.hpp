// The rational Risch differential equation y′ + f·y = g for y a rational
// function of x, with coefficients in Q or (first variant) in a number field.
//
// Contract: inputs are dense polynomials, read-only, possibly with trailing
// zeros. Each solver takes the denominator of y from the poles of g
// (gcd(B, B′) for g = A/B in lowest terms), bounds the degree of its
// numerator with two degrees of slack, and solves the linear equations of
// every coefficient of the equation multiplied out, so a solution is exact.
// The result is (numerator, denominator) in lowest terms with a monic
// denominator, zero as (empty, [1]); absent means no solution of that form:
// a zero denominator of g or of f, an inconsistent system, and over K any
// gcd, quotient or inverse that fails because the modulus is reducible.
// g = 0 gives zero before anything else is looked at (except f's denominator
// in the general variant). Input degrees beyond kMaxRdeDegree and systems of
// more than kMaxRdeUnknowns unknowns are refused with LimitExceeded. A
// budget, when given, is charged by the gcds and the elimination (LimitExceeded
// past its limit, Interrupted when its poll asks to stop).
#pragma once

#include <optional>

#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

template <class Poly>
struct PolyFraction {
  Poly numerator;
  Poly denominator;
};

// f a polynomial, g = a/b.
std::optional<PolyFraction<QPoly>> solve_rational_rde(const QPoly& f, const QPoly& a, const QPoly& b,
                                                      Budget* budget = nullptr);
// f = fn/fd, g = gn/gd.
std::optional<PolyFraction<QPoly>> solve_rational_rde_general(const QPoly& fn, const QPoly& fd, const QPoly& gn,
                                                              const QPoly& gd, Budget* budget = nullptr);
// solve_rational_rde over K.
std::optional<PolyFraction<NfPoly>> solve_rational_rde_k(const NumberField& field, const NfPoly& f, const NfPoly& a,
                                                         const NfPoly& b, Budget* budget = nullptr);

}  // namespace quorvane
