// Two building blocks of cylindrical algebraic decomposition: the projection
// of polynomial expressions along one variable and the one-dimensional lifting
// step.
//
// Contract:
// - cad_projection(p1 ... pn, x): for each nonzero pi (in order) the
//   discriminant-like resultant res_x(pi, dpi/dx) when dpi/dx is nonzero, the
//   resultants res_x(pi, pj) with every later nonzero pj, and the leading
//   coefficient of pi in x when it is not a constant (a point where it
//   vanishes is one where a root of pi escapes to infinity, so the cells of
//   the lower dimension must end there, or the polynomials are not
//   delineable over them). A resultant that vanishes identically (p repeats
//   a factor of positive degree in x, or p and q share one) is retaken on
//   the coprime parts, p and dp/dx or p and q each divided by their gcd, so
//   the set still vanishes where two distinct roots meet. With other variables than x every entry is
//   brought to the canonical expanded form over them (poly_normal, variables
//   ascending by id); the result is sorted by id without repeats. A
//   polynomial counts as zero when it reads as the zero polynomial of one
//   variable x.
// - cad_lift_samples(p1 ... pn, x): the isolating intervals, ascending, of
//   the distinct real roots of all the polynomials, each read as an integer
//   polynomial in x alone (zero ones dropped).
// - squarefree_lcm: the squarefree least common multiple (the constant 1 for
//   an empty list): its real roots are the distinct real roots of all inputs.
// - Failures are CadError: Diff (the derivative), Resultant, Conversion (a
//   normal form, a leading coefficient, a polynomial of cad_lift_samples),
//   RealRoot (isolation); the first in the order above ends the call. Size
//   caps of the polynomial layer pass as LimitExceeded. New nodes (derivatives,
//   resultants, normal forms) are interned in the pool. The Budget, when
//   given, reaches the conversions and the root isolation.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/node.hpp"
#include "core/poly/unipoly.hpp"
#include "core/roots/root_interval.hpp"

namespace quorvane {

class ExprPool;

std::vector<ExprId> cad_projection(const std::vector<ExprId>& polys, ExprId var, ExprPool& pool,
                                   Budget* budget = nullptr);
std::vector<RootInterval> cad_lift_samples(const std::vector<ExprId>& polys, ExprId var, const ExprPool& pool,
                                           Budget* budget = nullptr);
UniPoly squarefree_lcm(const std::vector<UniPoly>& polys, ExprId var);

}  // namespace quorvane
