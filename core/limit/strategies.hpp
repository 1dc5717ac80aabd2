// The strategies of the limit driver: at infinity a change of variable into
// a quotient of polynomials in t at t = 0 from above; at a finite point the
// x·log x rule, one step of L'Hôpital's rule on a 0/0 quotient, and the
// leading term of a truncated series.
//
// Contract: each finite strategy answers a value, no result (nullopt) or
// throws LimitError; the recursive ones re-enter limit_rec one level deeper,
// so repeated L'Hôpital steps are bounded by the driver's depth. A
// differentiation failure is LimitError::Diff; a series, conversion or
// rational-function failure is no result. limit_at_infinity always decides.
#pragma once

#include <string>

#include "core/limit/limit.hpp"

namespace quorvane {

// The change of variable x -> 1/t (x -> -1/t on the minus side) and the
// limit at t = 0 from above; the driver reads the leading term before it.
ExprId limit_at_infinity(ExprPool& pool, ExprId expr, ExprId var, bool minus_side, uint32_t depth, Budget* budget);
// Whether expr holds, as var tends to plus infinity, an exponential the
// Gruntz algorithm would rank: an exp, or a call written with exp (sinh), of
// an argument that may not stay finite (exp(x), not exp(1/x)), a log of one
// that may not stay finite or is seen to vanish (log(x), log(sin(1/x)), not
// log(1 + 1/x)), a power whose exponent is no rational number (x^x, 2^x),
// or a call outside the function table; with `finite_too`, every exp, log
// and call written with exp, whatever its argument. Roots (sqrt(x^2 + x),
// (x^3 + 1)^(1/3)) are powers of x, never exponentials. Read in one walk off
// leading terms and the table's values at 0 of calls of vanishing
// arguments, the answer only orders the steps of a limit, never decides its
// value.
bool holds_exponentials_to_rank(ExprPool& pool, ExprId expr, ExprId var, bool finite_too, Budget* budget);
// The limit at plus (or minus) infinity read off the expression's leading
// term c·x^d in one walk: sums, products, integer powers of x and rational
// numbers, and at plus infinity roots of bases whose leading coefficient is
// positive with a rational root (sqrt(4·x^2 + x)/x is 2) and exponentials
// negligible beside every power (exp(−x)) or tending to 1. None where the
// term cannot be read exactly (another call, an irrational coefficient,
// leading coefficients that cancel).
std::optional<ExprId> leading_term_limit_at_infinity(ExprPool& pool, ExprId expr, ExprId var, bool minus_side,
                                                     Budget* budget);
// (t^a)^b with integer a and b folds to t^(a·b), and (c·t^a)^b with a
// rational c to c^b·t^(a·b), bottom-up, unsimplified.
ExprId flatten_powers(ExprPool& pool, ExprId e, Budget* budget = nullptr);
// e as a reduced quotient of integer polynomials in t after multiplying
// numerator and denominator by t^k, k ≤ 40; e itself when none converts.
ExprId normalize_rational_in(ExprPool& pool, ExprId e, ExprId t, Budget* budget);
bool is_log_of(const ExprPool& pool, ExprId e, ExprId x);

std::optional<ExprId> x_log_x_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                    uint32_t depth, Budget* budget);
std::optional<ExprId> lhopital_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                     uint32_t depth, Budget* budget);
std::optional<ExprId> series_limit(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                   Budget* budget);

// The two-sided limit from the limits from above and from below: their
// value where they are the same (one id, or finite values whose difference
// the zero test proves 0); LimitError::TwoSidedPole where they are proven
// different at every value of the other symbols (+∞ and −∞: a pole; else a
// jump; decide_zero_at_every_value: r and r − 1 differ, min(r, 0) and
// min(r, −1) are not proven to); where that is not decided,
// LimitError::NoRule naming both values, which does not say they differ.
ExprId two_sided_from_sides(ExprPool& pool, ExprId above, ExprId below, Budget* budget);
// Finite one-sided limits that differ (a jump, a branch point): the
// two-sided limit is refused with LimitError::TwoSidedPole.
[[noreturn]] void throw_sides_differ();
// The leading term of the expansion of expr in var at point; none when the
// expansion fails or vanishes to the order looked at. A cap of series passed
// is LimitError::TooLarge.
std::optional<LeadingTerm> leading_term_or_cap(ExprPool& pool, ExprId expr, ExprId var, ExprId point,
                                               Budget* budget);
// The sign of a real e near a finite point on one side (below: x < point):
// the sign its domains fix, else that of its leading coefficient in the
// distance from the point; none where neither is proven.
std::optional<int8_t> sign_beside_point(ExprPool& pool, ExprId e, ExprId var, ExprId point, bool below,
                                        Budget* budget);

// The advice to fix the sign of `e` by its symbols' domains (`where`: "" or
// " near the point"): for a symbol s, "declare s with a domain that fixes
// its sign (pool.symbol(name, domain="positive"); for a negative s, write -p
// with p so declared)"; else "declare the symbols of {e} with domains that
// fix its sign (pool.symbol(name, domain="positive"))".
std::string fixed_sign_advice(ExprPool& pool, ExprId e, const std::string& where);

// A limit that is +∞ or −∞ by the sign of a coefficient no proof fixes
// (a·x at ∞ for a real a): NoRule, its text naming `subject` (the
// expression, or an exponent) and the coefficient, and how to give its sign
// where it holds symbols; a constant coefficient proven not real (i·x) is
// named as such: that term tends to infinity off the real line.
struct UnknownSignLimit : LimitError {
  UnknownSignLimit(ExprPool& pool, ExprId coefficient, const std::string& subject);
  ExprId coefficient;
};
// Where the generic NoRule of a limit at infinity has that cause one level
// down, in the exponent of an exp (exp(a·x)): that error, naming the
// exponent; nothing otherwise.
void rethrow_unknown_sign_of_exponent(ExprPool& pool, ExprId expr, ExprId var, ExprId point, Budget* budget);
// Where it has that cause in a constant factor (a·log(x), a·sqrt(x) at +∞):
// the other factors tend to +∞ or −∞ and the constant's sign is not known.
void rethrow_unknown_sign_of_factor(ExprPool& pool, ExprId expr, ExprId var, ExprId point, Budget* budget);

}  // namespace quorvane
