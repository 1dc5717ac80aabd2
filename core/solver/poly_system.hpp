// Expressions to polynomial systems: the conversion every polynomial-system
// algorithm and the Groebner entry points of the module start from.
//
// Contract:
// - expr_to_gbpoly(pool, id, vars) is the GbPoly equal to expression `id`
//   over the ordered variable list: position k of `vars` owns exponent slot k
//   and n_vars is vars.size(); every term has exactly that many entries. An id
//   is a variable by id equality, whatever its node kind (with vars = [sin(x)],
//   sin(x)^2 + 1 is x0^2 + 1); a listed id is tested before its node is read,
//   and an id listed twice is the variable of its first position.
// - Integers and rationals are exact constants; a finite Float is the exact
//   binary value of its nearest double (0.5 is 1/2). A negative Integer power
//   of a nonzero number, however the number is written (sums, products and
//   Integer powers of numbers, nested), is the rational constant it stands
//   for: x/2, which Python writes x·2^-1, is x/2, and x - 1/3^2 is x - 1/9
//   (0^-1 and a negative power of anything else are refused). Sums and
//   products are exact, so cancelled terms disappear; x^0 is 1, also for a
//   zero base.
// - Failures throw SolverError::NotPolynomial, "not a polynomial: " and the
//   reason: "free symbol '{name}' not in variable list", "symbolic or
//   non-integer exponent", "negative exponent {e} in polynomial", "function
//   '{name}' is not a polynomial" (a refused call or non-integer power that
//   holds no symbol and no listed id, sqrt(2) or 2^(1/2), is instead named as
//   a constant that is no rational coefficient, with its own remediation:
//   core/poly/refused_constant.hpp), "unsupported expression node" (for a
//   relation with a remediation that says so, an equation a = b naming
//   a - b, the expression to pass instead), a NaN or
//   infinite Float, an exponent past 32 bits, or a product past the size caps
//   (size_caps.hpp, and kMaxProductWork coefficient products). The first
//   failure in operand order is reported; in a Pow the exponent is judged
//   before the base, and the base is converted even for exponent 0.
// - Only reads the pool: no node is created, nothing survives the call. The
//   walk is iterative and converts each shared subexpression once. The
//   budget (the thread's current one when none is given) is charged one unit
//   per node converted; its stop (Interrupted, or LimitExceeded once it is
//   exhausted) propagates as it is, never as NotPolynomial.
#pragma once

#include <string>
#include <vector>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/groebner/gb_poly.hpp"

namespace quorvane {

GbPoly expr_to_gbpoly(const ExprPool& pool, ExprId id, const std::vector<ExprId>& vars, Budget* budget = nullptr);

// The conversion of each expression in order over one variable list; the
// first failure ends the call.
std::vector<GbPoly> exprs_to_gbpolys(const ExprPool& pool, const std::vector<ExprId>& ids,
                                     const std::vector<ExprId>& vars, Budget* budget = nullptr);

}  // namespace quorvane
