// Multivariate division and S-polynomials of GbPolys.
//
// Contract:
// - normal_form(p, divisors, order) is the remainder of the full division of
//   p by the list: the leading term of the work polynomial is cancelled by
//   the first divisor, cyclically from the divisor that succeeded last
//   (starting at index 0), whose leading monomial divides it; a term no
//   divisor divides moves to the remainder. That choice is part of the
//   result when the divisors are not a Groebner basis. Zero divisors, and
//   divisors with another n_vars, never divide. The remainder has p's n_vars
//   and no term divisible by a divisor's leading monomial.
// - s_polynomial(f, g, order) is x^(L-a)/lc(f)*f - x^(L-b)/lc(g)*g with
//   a, b the leading monomials and L their lcm; zero when f or g is zero. f
//   and g must have equal n_vars.
// - Both leave their inputs unchanged and report no error; an exponent past
//   2^32 - 1 is LimitExceeded.
#pragma once

#include <vector>

#include "core/base/budget.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

// The reduction charges `budget` (nullptr: the current one) per term step.
GbPoly normal_form(const GbPoly& p, const std::vector<GbPoly>& divisors, MonomialOrder order,
                   Budget* budget = nullptr);
GbPoly s_polynomial(const GbPoly& f, const GbPoly& g, MonomialOrder order);

}  // namespace quorvane
