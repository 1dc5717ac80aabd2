// Truncated Laurent series in the local parameter t of a place of a plane
// curve: the place above x = a with ramification index e is x = a + t^e (or
// x = t^(−e) above infinity), and y along it is a Puiseux expansion. Residues
// and orders at places are read off these series.
//
// Contract: exact rationals throughout. `prec` is an absolute bound: a result
// keeps the exponents strictly below it (the series is known modulo t^prec);
// addition does not truncate. Every operation but series_from_expansion
// stores no zero coefficient. Nothing raises except the inverse of a series
// whose lowest stored coefficient is zero (only series_from_expansion builds
// one), which ends with the rational arithmetic's division-by-zero failure,
// an inverse past 2^20 terms (LimitExceeded) and the budget's own stop: the
// products and the inverse charge it one unit per coefficient product.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "core/algebra/qpoly.hpp"
#include "core/algebra/ratfn.hpp"
#include "core/base/budget.hpp"
#include "core/puiseux/puiseux.hpp"

namespace quorvane {

// Exponent k of t^k → coefficient; absent means zero, empty is the zero series.
using LocalSeries = std::map<int64_t, BigRat>;

LocalSeries series_add(const LocalSeries& a, const LocalSeries& b);
LocalSeries series_mul(const LocalSeries& a, const LocalSeries& b, int64_t prec, Budget* budget = nullptr);
// Absent for the zero series; present (possibly empty) otherwise.
std::optional<LocalSeries> series_inverse(const LocalSeries& s, int64_t prec, Budget* budget = nullptr);
// S^n; {0: 1} for n = 0 whatever prec is.
LocalSeries series_pow(const LocalSeries& s, uint32_t n, int64_t prec, Budget* budget = nullptr);
// P(a + t^e).
LocalSeries series_eval_poly(const QPoly& p, const BigRat& a, int64_t e, int64_t prec);
// Σ_k R_k(a + t^e)·Y^k; a zero R_k is skipped but keeps its position k, and a
// denominator that vanishes identically along the place contributes nothing.
LocalSeries series_eval_ratfn(std::span<const RatFn> r, const BigRat& a, int64_t e, int64_t prec,
                              const LocalSeries& y, Budget* budget = nullptr);
// The expansion y = Σ c·(x − a)^q as a series in t (x − a = t^e): exponent
// q·e. A later term with the same key replaces an earlier one; zeros stay;
// an exponent beyond 64 bits is stored at 0 (it cannot occur in a
// well-formed expansion).
LocalSeries series_from_expansion(const PuiseuxExpansion& expansion);

// The coefficient of t^k (zero when absent).
BigRat series_coeff(const LocalSeries& s, int64_t k);

}  // namespace quorvane
