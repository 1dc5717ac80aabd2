// rsolve: closed forms of linear recurrences with constant coefficients and
// a polynomial right-hand side.
//
// Contract:
// - The equation E (read as E = 0) holds the sequence as one-argument calls
//   name(n + s) for integer shifts s, each times a coefficient that is a
//   number however written, and terms free of the sequence that form a
//   polynomial in n (read_polynomial_in_k, core/sum/read_in_k.hpp). The
//   coefficients of both are read by one reading, read_rational_number:
//   exactly over Q, or over Q(√d) for the one square root a number holds,
//   with powers of rationals to halves read as roots: 7·3^-1, (2/3)^2,
//   9^(1/2), sqrt(3)·sqrt(3) and sqrt(8)·sqrt(2)^-1 are the rationals they
//   stand for. A number no reading makes rational (sqrt(2), e) is solved at
//   order 1 without right-hand side, C0·r^n for r = −v1/v0, once a ball
//   shows it a nonzero real; elsewhere it is Unsupported, naming it. A
//   coefficient proven zero (decide_zero) drops its shift, as the
//   simplifier drops 0·f(n + s): it sets neither the order nor the leading
//   coefficient. A symbol or a Float beside a sequence term is no
//   coefficient (NonlinearTerm, whose message names the factor and says
//   whether it depends on n; a product of sequence terms is "nonlinear
//   term"): the coefficients are exact.
// - The answer is the general solution in n with the free constants C0, C1,
//   ... (characteristic_roots.hpp), or with initial values (an ordered map
//   from index to value) the solution with its constants fixed.
// - Solved: homogeneous equations whose characteristic roots
//   characteristic_roots.hpp writes; polynomial right-hand sides for orders
//   1 and 2 (particular_solution.hpp, the root 1 included); initial values
//   for orders 1 and 2, each of which must have a value (undefined_at: no
//   pole such as Γ(−1), no ∞, no NaN; InitialValues otherwise).
// - Failures are RsolveError: Invalid (malformed equation), NonlinearTerm,
//   NonPolynomialRhs (the ConversionError text), Unsupported (what is not
//   solved; also an order above kMaxRecurrenceOrder), InitialValues (a wrong
//   count, an order above 2, or values that do not determine the constants,
//   where a divisor of the constants vanishes).
// - Every node made is interned in the pool; simplifications serve for their
//   values only. A budget, when given, is charged by the simplifications,
//   substitutions and eliminations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// The largest spread of shifts accepted. FLINT's factorisation of the
// characteristic polynomial cannot be interrupted, and its hard inputs grow
// fast with the degree: Swinnerton-Dyer's polynomial of degree 256 takes about
// 2 s, that of degree 512 more than 5 minutes (bench/python/rsolve.py).
inline constexpr int64_t kMaxRecurrenceOrder = 256;

using RecurrenceInitials = std::map<int64_t, ExprId>;

ExprId rsolve_equation(ExprPool& pool, ExprId equation, ExprId n, std::string_view name,
                       const std::optional<RecurrenceInitials>& initials, Budget* budget = nullptr);

// The pair (α, β) with index = α·n + β, or absent (see rsolve.cpp).
struct AffineIndex {
  BigRat alpha;
  BigRat beta;
};
std::optional<AffineIndex> affine_index(ExprPool& pool, ExprId index, ExprId n, Budget* budget = nullptr);

}  // namespace quorvane
