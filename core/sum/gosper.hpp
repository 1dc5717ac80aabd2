// Gosper's algorithm: whether a hypergeometric term t(k), known through its
// ratio r(k) = t(k+1)/t(k), has an antidifference R(k)·t(k) with R rational
// over Q, and the certificate R when it has.
//
// Contract:
// - Exact arithmetic on rationals; no pool is touched and nothing is kept
//   between calls.
// - gosper_normal_form(a, b) is the Gosper–Petkovšek form (P, Q, C) of a/b:
//   a/b = (P(k)/Q(k))·(C(k+1)/C(k)), Q and C monic, P = Z·A with A monic and
//   Z = lc(a)/lc(b), and gcd(A(k), Q(k+j)) = 1 for every shift
//   j = 1 … H, H = max(deg a + deg b, 1) + 32 (larger shifts are not looked
//   for). The shifts with a common factor are read from the irreducible
//   factors of A and B over Q (FLINT), then removed in increasing order, one
//   gcd each: the form the search over every shift j = 1 … H, restarted at
//   j = 1 after each removal, arrives at. a = 0 gives (0, 1, 1) whatever b
//   is; a ≠ 0 with b = 0 is the ContractViolation
//   "gosper_normal_form: denominator is zero".
// - gosper(r) is the normalised certificate R, with
//   R(k+1)·r(k) − R(k) = 1, so s = R·t satisfies s(k+1) − s(k) = t(k); absent
//   when Gosper's equation P(k)·x(k+1) − Q(k−1)·x(k) = C(k) has no
//   polynomial solution (not Gosper-summable). A zero ratio gives 0/1.
//   The degrees a solution x can have are read from P, Q(k−1) and C (the
//   usual candidates, among them the integer value of the next-to-leading
//   coefficients' difference); the equation is solved by exact elimination
//   (free unknowns zero) at each candidate in increasing order, so the
//   answer is that of trying every degree from 0 up. A candidate above
//   kMaxGosperDegree is refused with SumError::TooLarge (E-SUM-004) before any solve: a ratio
//   such as (k + 1)/(k + 10^9) would otherwise ask for a polynomial of degree
//   10^9. A ratio whose numerator or denominator has degree above
//   kMaxGosperRatioDegree is refused the same way before the normal form
//   factors it: one FLINT factorisation cannot be interrupted, and past that
//   degree one can run for a minute. check_gosper_ratio_degree is that
//   refusal, for a caller that factors the term's polynomials before it asks
//   gosper (its poles).
// - The budget, when given, is charged by the factorisations, the gcds and
//   the eliminations, so Ctrl-C stops a long search.
#pragma once

#include <cstdint>
#include <optional>

#include "core/algebra/rat_uni_poly.hpp"
#include "core/base/budget.hpp"
#include "core/sum/read_in_k.hpp"

namespace quorvane {

// Largest degree of the polynomial Gosper's equation is solved for.
inline constexpr int64_t kMaxGosperDegree = 256;
// Largest degree of the numerator or denominator of a term ratio whose
// Gosper form is computed.
inline constexpr int64_t kMaxGosperRatioDegree = 1024;

void check_gosper_ratio_degree(const RatFnK& ratio);

struct GosperForm {
  RatUniPoly p;
  RatUniPoly q;
  RatUniPoly c;
};

// a / b when b is nonzero and divides a; absent otherwise.
std::optional<RatUniPoly> exact_quotient(const RatUniPoly& a, const RatUniPoly& b);

GosperForm gosper_normal_form(RatUniPoly a, RatUniPoly b, Budget* budget = nullptr);

std::optional<RatFnK> gosper(const RatFnK& ratio, Budget* budget = nullptr);

}  // namespace quorvane
