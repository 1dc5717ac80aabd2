/*
 * Arithmetic on sparse truncated series held as ordered maps, so the first entry is the lowest
 * exponent and loops can stop at a cutoff. The functions share no state and build new maps.
 * Evaluating Σ R_k·y^k ties them together: numerator and denominator are expanded at the place,
 * the denominator is inverted, and the quotient times a power of y is summed.
 */
#include "core/curves/local_series.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

// The quadratic recurrence of the inverse past this many terms would not end
// in reasonable time; precisions come from input degrees.
constexpr int64_t kMaxInverseTerms = int64_t(1) << 20;

// Cancelling terms leave a stored zero, which would make the zero series look non-empty and give
// series_inverse a zero leading coefficient to divide by.
void drop_zeros(LocalSeries& s) {
  std::erase_if(s, [](const auto& entry) { return entry.second.is_zero(); });
}

// k·e without overflow; absent when it leaves int64.
std::optional<int64_t> checked_mul(int64_t k, int64_t e) {
  int64_t out = 0;
  if (__builtin_mul_overflow(k, e, &out)) return std::nullopt;
  return out;
}

}  // namespace

LocalSeries series_add(const LocalSeries& a, const LocalSeries& b) {
  LocalSeries out = a;
  for (const auto& [k, c] : b) out[k] += c;
  drop_zeros(out);
  return out;
}

LocalSeries series_mul(const LocalSeries& a, const LocalSeries& b, int64_t prec, Budget* budget) {
  LocalSeries out;
  for (const auto& [k1, c1] : a) {
    charge(budget, b.size());
    for (const auto& [k2, c2] : b) {
      int64_t k = 0;
      // Exponents beyond int64 lie far above any precision a caller asks for.
      if (__builtin_add_overflow(k1, k2, &k)) {
        // With k1 > 0 the sum passed the top of int64 and later k2 are larger still; with k1 < 0
        // it fell below the bottom, and a later k2 may bring it back.
        if (k1 > 0) break;
        continue;
      }
      if (k >= prec) break;  // b is ordered: later k2 only grow
      out[k] += c1 * c2;
    }
  }
  drop_zeros(out);
  return out;
}

// Writes s = c0·t^v·(1 + a1·t + …), inverts the bracket as b and returns t^(−v)·b/c0. For 2t + 2t²
// and prec 2, v = 1, a = 1, 1, 0, 0 and b = 1, −1, 1, −1, giving 1/2·t^(−1) − 1/2 + 1/2·t; the t²
// term is cut.
std::optional<LocalSeries> series_inverse(const LocalSeries& s, int64_t prec, Budget* budget) {
  if (s.empty()) return std::nullopt;
  const int64_t v = s.begin()->first;
  const BigRat inv_c0 = BigRat(BigInt(1)) / s.begin()->second;
  int64_t top = 0;
  if (__builtin_add_overflow(v, prec, &top)) top = INT64_MAX;
  const int64_t big_n = std::max<int64_t>(top, 1);
  if (big_n > kMaxInverseTerms) throw LimitExceeded("local series inverse would need more than 2^20 terms");
  const size_t count = static_cast<size_t>(big_n) + 1;
  std::vector<BigRat> a(count), b(count);
  for (const auto& [k, c] : s) {
    const int64_t i = k - v;
    if (i > big_n) break;
    a[static_cast<size_t>(i)] = c * inv_c0;
  }
  b[0] = BigRat(BigInt(1));
  // From a·b = 1 with a[0] = 1, the coefficient of t^n must vanish, which fixes b[n] from the
  // earlier b.
  for (size_t n = 1; n < count; ++n) {
    charge(budget, n);
    BigRat acc;
    for (size_t j = 1; j <= n; ++j) {
      if (!a[j].is_zero() && !b[n - j].is_zero()) acc += a[j] * b[n - j];
    }
    b[n] = -acc;
  }
  LocalSeries out;
  for (size_t n = 0; n < count; ++n) {
    const int64_t k = static_cast<int64_t>(n) - v;
    if (k < prec && !b[n].is_zero()) out.emplace(k, b[n] * inv_c0);
  }
  return out;
}

LocalSeries series_pow(const LocalSeries& s, uint32_t n, int64_t prec, Budget* budget) {
  LocalSeries out{{0, BigRat(BigInt(1))}};
  for (uint32_t i = 0; i < n; ++i) out = series_mul(out, s, prec, budget);
  return out;
}

LocalSeries series_eval_poly(const QPoly& p, const BigRat& a, int64_t e, int64_t prec) {
  // The coefficients of P(a + z) are Σ_i c_i·C(i, s)·a^(i−s); z = t^e.
  const QPoly shifted = qpoly_compose_linear(qpoly_trim(p), BigRat(BigInt(1)), a);
  LocalSeries out;
  for (size_t s = 0; s < shifted.size(); ++s) {
    const std::optional<int64_t> k = checked_mul(static_cast<int64_t>(s), e);
    if (!k || *k >= prec) {
      // For e > 0 exponents grow with s, so the rest are out too. For e < 0 they fall: with e = −2
      // and prec = −3, s = 1 gives −2 and is skipped, while s = 2 gives −4 and is kept.
      if (e > 0) break;
      continue;
    }
    if (!shifted[s].is_zero()) out[*k] += shifted[s];
  }
  drop_zeros(out);
  return out;
}

LocalSeries series_eval_ratfn(std::span<const RatFn> r, const BigRat& a, int64_t e, int64_t prec,
                              const LocalSeries& y, Budget* budget) {
  LocalSeries acc;
  for (size_t k = 0; k < r.size(); ++k) {
    if (r[k].is_zero()) continue;
    const LocalSeries num = series_eval_poly(r[k].numerator(), a, e, prec);
    const std::optional<LocalSeries> inv =
        series_inverse(series_eval_poly(r[k].denominator(), a, e, prec), prec, budget);
    if (!inv) continue;
    const LocalSeries q = series_mul(num, *inv, prec, budget);
    acc = series_add(acc, series_mul(q, series_pow(y, static_cast<uint32_t>(k), prec, budget), prec, budget));
  }
  return acc;
}

LocalSeries series_from_expansion(const PuiseuxExpansion& expansion) {
  LocalSeries out;
  const BigRat e{BigInt(static_cast<int64_t>(expansion.ramification))};
  for (const PuiseuxTerm& term : expansion.terms) {
    // The ramification index clears the exponent's denominator: 3/2 with index 2 gives key 3. Only
    // the numerator is read, so the product has to be an integer.
    const BigRat q = term.exponent * e;
    const BigInt num = q.numerator();
    const int64_t key = num.fits_i64() ? num.to_i64() : 0;
    out[key] = term.coefficient;
  }
  return out;
}

BigRat series_coeff(const LocalSeries& s, int64_t k) {
  const auto it = s.find(k);
  return it == s.end() ? BigRat() : it->second;
}

}  // namespace quorvane
