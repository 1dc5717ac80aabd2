// The predicates and rewrites that the limit driver, its strategies and the
// Gruntz algorithm share: factor lists, numerator and denominator, zero
// questions, signs and the infinity nodes. Continuity at a point
// (continuity.hpp) and the tidying of limit values (tidy_value.hpp) have
// homes of their own, which this header brings in for its callers.
//
// Contract:
// - Every zero question is the one zero test, decide_zero (zero_test/):
//   zero only where proven, nonzero only where proven, Unknown otherwise. A
//   caller that cannot be sure takes the path that stays sound
//   (substitution only where a value is proven nonzero, L'Hôpital only
//   where both are proven zero, a series coefficient that may vanish never
//   leads); a numeric "zero" is never taken for one. Whether a value has
//   one is undefined_at's (zero_test/undefined_at.hpp), and a value it does
//   not prove defined is none a limit returns or substitutes.
// - Walks are the one walk (core/kernel/walk.hpp): iterative, memo by id,
//   charged to the budget when one is given; no recursion on depth.
// - All results are ids of the pool; new nodes stay in it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/budget.hpp"
#include "core/errors/area_error.hpp"
#include "core/kernel/eval_const.hpp"
#include "core/kernel/pool.hpp"
#include "core/limit/continuity.hpp"
#include "core/limit/tidy_value.hpp"

namespace quorvane {

std::vector<ExprId> flatten_factors(const ExprPool& pool, ExprId e);
// The node itself when it is none of a sum, a product, a power or a call:
// the rewrites of limits enter only those and keep every other node whole.
std::optional<ExprId> kept_whole(const ExprPool& pool, ExprId id);
// (numerator, denominator): powers with a negative integer exponent go below.
std::pair<ExprId, ExprId> split_fraction(ExprPool& pool, ExprId e);
// The one zero test proves e zero.
bool is_zero_simplified(ExprPool& pool, ExprId e, Budget* budget);
// The first term of the expansion of e in var at point whose coefficient the
// zero test does not prove zero, with its exponent: a short expansion first,
// a long one only when the short one vanishes (its coefficients may live in a
// field of constants such as Q(e)). Absent when the expansion vanishes to the
// long order or a coefficient that may be zero would lead. The expansion's
// own failures (SeriesError, a coefficient field's AreaError) propagate: the
// caller knows which of them end its strategy.
struct LeadingTerm {
  ExprId coefficient;
  int64_t exponent;
};
struct ExpansionOrders {
  uint32_t first;
  uint32_t last;
};
std::optional<LeadingTerm> leading_series_term(ExprPool& pool, ExprId e, ExprId var, ExprId point,
                                               ExpansionOrders orders, Budget* budget);
// Which nodes written_with_exponentials rewrites beyond the powers whose
// exponent holds the variable.
struct ExponentialRewrite {
  bool roots = false;  // non-integer rational powers of a base in the variable
  bool calls = false;  // calls in the variable whose row has an exponential form
  // Powers u^a of a base in the variable to an exponent free of it that is
  // no number are all written (differentiation has no power rule for them),
  // or only those whose exponent has a known sign (known_sign): the
  // comparison of growth keeps the others whole, since exp(a·log u) would
  // make its argument's limit, and so the sign of a, a question it need not
  // ask (log(x)^a/x tends to 0 for every real a).
  bool powers_of_unknown_sign = true;
};
// e with every power whose exponent holds the variable, or is no number while
// its base holds it, written exp(exponent·log(base)) (2^x = exp(x·log 2),
// x^a = exp(a·log x): differentiation has no rule for a power in its
// exponent nor for a symbolic one), and the nodes `what` adds (sinh, cosh, tanh
// and sqrt by the function table's exponential_form), bottom-up in one walk;
// nothing is simplified.
ExprId written_with_exponentials(ExprPool& pool, ExprId e, ExprId var, ExponentialRewrite what, Budget* budget);
ExprId substitute_simplify(ExprPool& pool, ExprId e, ExprId x, ExprId v, Budget* budget);
ExprId quotient_simplify(ExprPool& pool, ExprId a, ExprId b, Budget* budget);
// +1 or −1 where decide_sign proves that sign (core/zero_test/decide_sign.hpp:
// an exact number, the domains, balls at rising precision, the zero test);
// else the sign of a product at generic values of its parameters, where
// each factor's sign is proven or the factor is an even power of a base in
// symbols the domains prove real (a² for a real a, 0 only at a = 0); none
// otherwise: zero, a value that may be non-real (sqrt(−1)^2 is −1, and
// ((−8)^(1/3))^2 is not real), or one not decided. The one sign reader of
// limits: an even power is never positive by its exponent alone.
std::optional<int8_t> known_sign(ExprPool& pool, ExprId e, Budget* budget);
// The limit points: the pool's "∞" of Domain Positive or Real, and the Mul
// of −1 and it.
bool is_pos_infinity_point(const ExprPool& pool, ExprId e);
bool is_neg_infinity_point(const ExprPool& pool, ExprId e);
ExprId make_neg_infinity(ExprPool& pool);
// Limit values as the Gruntz algorithm reads them: a symbol "∞" of any
// domain, and the Mul of −1 and one.
bool is_any_infinity_symbol(const ExprPool& pool, ExprId e);
bool is_any_neg_infinity(const ExprPool& pool, ExprId e);
ExprId simplified(ExprPool& pool, ExprId e, Budget* budget);

}  // namespace quorvane
