// The rational Risch differential equation y′ + f·y = g for y a rational
// function of x, with coefficients in Q or (the _k variant) in a number
// field K.
//
// Completeness: every solver here is complete for rational solutions. It
// answers `solved` with a solution whenever one exists in Q(x) (in K(x) for
// the _k variant), and `no_solution` only when none exists there; it never
// answers `undecided` (core/risch/rde_result.hpp).
//
// Method: y = P/D with D a multiple of the denominator of every solution,
// from the local orders of y′ + f·y at each pole (core/risch/rde_bounds.hpp):
// at a pole of g that f does not cancel, one order less than g's; at a simple
// pole of f whose residue is a positive integer n, order n as well, since
// there the pole of y may cancel out of g (y′ + (2/x + 1)·y = 1/x² has
// y = 1/x²). The degree of P is bounded exactly from the orders at infinity,
// the residue of f at infinity included (a positive integer there may set
// y's degree above g's, as for f = (1 − N·x)/x², g = c/x, whose solution is
// a polynomial of degree N). The linear equations of every coefficient of the
// equation multiplied out are solved exactly, so a solution is exact, and an
// inconsistent system proves that there is none.
//
// Contract: inputs are dense polynomials, read-only, possibly with trailing
// zeros; a NumberField is a field (its modulus irreducible). A solution is
// (numerator, denominator) in lowest terms with a monic denominator, zero as
// (empty, [1]). g = 0 gives zero before anything else is looked at (except
// f's denominator in the general variant); a zero denominator of g or of f
// is answered `no_solution` (the equation has no meaning). Input degrees
// beyond kMaxRdeDegree, a denominator bound of higher degree (an integer
// residue of f in the thousands), and systems of more than kMaxRdeUnknowns
// unknowns are refused with LimitExceeded. A budget, when given, is charged by
// the gcds, the factorisation and the elimination (LimitExceeded past its
// limit, Interrupted when its poll asks to stop).
#pragma once

#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/base/budget.hpp"
#include "core/risch/rde_result.hpp"

namespace quorvane {

template <class Poly>
struct PolyFraction {
  Poly numerator;
  Poly denominator;
};

// f a polynomial, g = a/b.
RdeResult<PolyFraction<QPoly>> solve_rational_rde(const QPoly& f, const QPoly& a, const QPoly& b,
                                                  Budget* budget = nullptr);
// f = fn/fd, g = gn/gd.
RdeResult<PolyFraction<QPoly>> solve_rational_rde_general(const QPoly& fn, const QPoly& fd, const QPoly& gn,
                                                          const QPoly& gd, Budget* budget = nullptr);
// solve_rational_rde over K.
RdeResult<PolyFraction<NfPoly>> solve_rational_rde_k(const NumberField& field, const NfPoly& f, const NfPoly& a,
                                                     const NfPoly& b, Budget* budget = nullptr);

}  // namespace quorvane
