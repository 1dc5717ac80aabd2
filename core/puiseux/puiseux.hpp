// Puiseux expansions of a plane curve f(x, y) = 0 with rational coefficients
// at x = a: one record per branch whose value at a and whose coefficients are
// all rational, y = Σ c_k·(x − a)^(e_k), cut below the order n unless the
// branch is an exact finite sum. Branches with an irrational coefficient, and
// branches on which y grows without bound as x → a, are not reported (the
// number-field expansions of core/puiseux/algebraic_puiseux.hpp add the
// irrational ones).
//
// Contract: inputs are read, never changed; no error value (an empty list
// means no branch was found). The recursion ends every branch after at most 65
// terms. A shift x → x + a or a substitution whose estimated size passes the
// caps stops with LimitExceeded before it is built.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"
#include "core/puiseux/newton_recursion.hpp"

namespace quorvane {

// coefficient · x^x_degree · y^y_degree; a monomial may repeat (coefficients
// add up) and zero coefficients are ignored.
struct BivariateTerm {
  uint32_t x_degree = 0;
  uint32_t y_degree = 0;
  BigRat coefficient;
};

struct PuiseuxExpansion {
  std::vector<PuiseuxTerm> terms;  // exponents ≥ 0, increasing; coefficients nonzero
  uint64_t ramification = 1;       // lcm of the exponents' denominators
  // The order n when the branch was cut (y = Σ terms + O((x − a)^n), or fewer
  // terms when the depth limit cut it); absent when y = Σ terms exactly.
  std::optional<BigRat> truncation;
};

std::vector<PuiseuxExpansion> puiseux_expansions(std::span<const BivariateTerm> terms, const BigRat& a, uint32_t n,
                                                Budget* budget = nullptr);
// The expansions at x = 0.
std::vector<PuiseuxExpansion> newton_puiseux(std::span<const BivariateTerm> terms, uint32_t n,
                                            Budget* budget = nullptr);

// Keeps, in place and in order, the terms of exponent below `order`; all of
// them when `exact` is set.
void truncate_rational_terms(std::vector<PuiseuxTerm>& terms, bool exact, const BigRat& order);

// lcm of the exponents' denominators (1 for no terms); a denominator beyond 64
// bits counts as 1.
template <class E>
uint64_t ramification_index(const std::vector<SeriesTerm<E>>& terms) {
  uint64_t r = 1;
  for (const SeriesTerm<E>& t : terms) {
    const BigInt d = t.exponent.denominator();
    if (!d.fits_u64()) continue;
    const uint64_t den = d.to_u64();
    uint64_t a = r, b = den;
    while (b != 0) a = std::exchange(b, a % b);
    const unsigned __int128 l = static_cast<unsigned __int128>(r / a) * den;
    if (l > UINT64_MAX) contract_fail("ramification index exceeds 64 bits");
    r = static_cast<uint64_t>(l);
  }
  return r;
}

// Sorts the terms of a finished branch by exponent (stable).
template <class E>
void sort_by_exponent(std::vector<SeriesTerm<E>>& terms) {
  std::stable_sort(terms.begin(), terms.end(),
                   [](const SeriesTerm<E>& a, const SeriesTerm<E>& b) { return a.exponent < b.exponent; });
}

// Shared with the number-field expansions: the curve of `terms` divided by
// the largest power of x that divides it, and its value f(0, y) as a dense
// list; absent when every coefficient vanishes.
struct CurveAtOrigin {
  PuiseuxPoly f;
  QPoly at_zero;
};
std::optional<CurveAtOrigin> curve_at_origin(std::span<const BivariateTerm> terms);
// newton_puiseux of a curve already prepared.
std::vector<PuiseuxExpansion> newton_puiseux_of(const CurveAtOrigin& curve, uint32_t n, Budget* budget = nullptr);

}  // namespace quorvane
