#include "core/integrate/algebraic/residues.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "core/algebra/dense_poly.hpp"
#include "core/algebra/expr_exact.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/number_field.hpp"

namespace quorvane {

namespace {

int64_t degree_at_least_zero(const QPoly& p) { return std::max<int64_t>(qpoly_degree(p), 0); }

// Saturating products and sums for the precisions: they come from input
// degrees and are capped by the callers' 32-bit orders and the series caps.
int64_t sat_mul(int64_t a, int64_t b) {
  int64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<int64_t>::max() : out;
}
int64_t sat_add(int64_t a, int64_t b) {
  int64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<int64_t>::max() : out;
}

// A Puiseux order past 32 bits is clamped; the expansion's own depth limit
// ends it long before, and its `truncation` then reports the shortfall.
uint32_t order_u32(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}

// The curve y^n − P(x).
std::vector<BivariateTerm> curve_terms(uint32_t n, const QPoly& p) {
  std::vector<BivariateTerm> terms{{0, n, BigRat(BigInt(1))}};
  for (size_t i = 0; i < p.size(); ++i) {
    if (!p[i].is_zero()) terms.push_back({static_cast<uint32_t>(i), 0, -p[i]});
  }
  return terms;
}

// One expansion out of every e consecutive expansions of ramification e
// stands for its place.
class PlacePicker {
 public:
  bool take(uint64_t e) {
    uint64_t& seen = counts_[e];
    const bool used = seen % std::max<uint64_t>(e, 1) == 0;
    ++seen;
    return used;
  }

 private:
  std::map<uint64_t, uint64_t> counts_;
};

BigRat y_at_place(const PuiseuxExpansion& expansion) {
  for (const PuiseuxTerm& t : expansion.terms) {
    if (t.exponent.is_zero()) return t.coefficient;
  }
  return BigRat();
}

bool cut_below(const PuiseuxExpansion& expansion, const BigRat& needed) {
  return expansion.truncation && *expansion.truncation < needed;
}

}  // namespace

std::vector<PlaceResidue> residues_at_places(uint64_t n, const QPoly& p, std::span<const RatFn> r, Budget* budget,
                                             std::vector<ExpansionGap>* gaps) {
  std::vector<PlaceResidue> out;
  if (n < 2 || n > std::numeric_limits<uint32_t>::max()) return out;
  const QPoly pt = qpoly_trim(p);
  if (pt.empty()) return out;
  const std::vector<BivariateTerm> curve = curve_terms(static_cast<uint32_t>(n), pt);

  std::vector<BigRat> candidates = rational_roots(pt, budget);
  int64_t pole_bound = 0;  // the largest pole order any R_j can have
  for (const RatFn& rj : r) {
    for (BigRat& a : rational_roots(qpoly_trim(rj.denominator()), budget)) candidates.push_back(std::move(a));
    if (!rj.is_zero()) pole_bound = std::max(pole_bound, degree_at_least_zero(rj.denominator()));
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  const int64_t degree_n = static_cast<int64_t>(n);
  const uint32_t order = order_u32(sat_add(degree_n, sat_add(pole_bound, 3)));
  // R_j(a + t^e) has order ≥ −e·pole_bound, y is finite: y known below
  // (x − a)^pole_bound keeps the coefficient of t^(−e) exact.
  const BigRat needed{BigInt(pole_bound)};
  for (const BigRat& a : candidates) {
    poll(budget);
    const std::vector<PuiseuxExpansion> expansions = puiseux_expansions(curve, a, order, budget);
    if (gaps != nullptr && expansions.size() < n) gaps->push_back({a, false});
    PlacePicker picker;
    for (size_t i = 0; i < expansions.size(); ++i) {
      const PuiseuxExpansion& ex = expansions[i];
      if (!picker.take(ex.ramification)) continue;
      if (gaps != nullptr && cut_below(ex, needed)) gaps->push_back({a, false});
      if (ex.ramification > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) continue;
      const int64_t e = static_cast<int64_t>(ex.ramification);
      // The fixed 2e + 4 of a simple pole grows with the pole order: the
      // numerator's terms at t^prec meet the denominator's inverse at
      // t^(−e·pole_bound).
      const int64_t prec = sat_add(sat_mul(e, sat_add(pole_bound, 2)), 4);
      const LocalSeries y = series_from_expansion(ex);
      const LocalSeries f = series_eval_ratfn(r, a, e, prec, y, budget);
      const BigRat residue = BigRat(BigInt(e)) * series_coeff(f, -e);
      if (residue.is_zero()) continue;
      out.push_back({y_at_place(ex), a, residue, i, ex.ramification, false});
    }
  }
  return out;
}

std::vector<PuiseuxExpansion> expansions_at_infinity(uint64_t n, const QPoly& p, uint32_t order, Budget* budget) {
  const QPoly pt = qpoly_trim(p);
  if (pt.empty() || n > std::numeric_limits<uint32_t>::max()) return {};
  const uint32_t d = static_cast<uint32_t>(pt.size() - 1);
  std::vector<BivariateTerm> terms;
  for (uint32_t i = 0; i <= d; ++i) {
    if (!pt[i].is_zero()) terms.push_back({d - i, static_cast<uint32_t>(n), pt[i]});
  }
  terms.push_back({d, 0, BigRat(BigInt(-1))});
  return newton_puiseux(terms, order, budget);
}

LocalSeries poly_at_infinity(const QPoly& p, int64_t e, int64_t prec) {
  LocalSeries out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].is_zero()) continue;
    const int64_t k = -sat_mul(e, static_cast<int64_t>(i));
    if (k < prec) out[k] += p[i];
  }
  std::erase_if(out, [](const auto& entry) { return entry.second.is_zero(); });
  return out;
}

namespace {

// Which of the two rational places above infinity of y^2 = P (deg P even)
// an expansion of w = 1/y is: w = (1/c)·u^(deg P/2) + …, so y/x^(deg P/2)
// tends to c there. 0 for any other curve or place (a ramified one).
BigRat leading_value_at_infinity(uint64_t n, int64_t deg_p, const PuiseuxExpansion& ex) {
  if (n != 2 || deg_p % 2 != 0 || ex.ramification != 1 || ex.terms.empty()) return BigRat();
  const PuiseuxTerm& lead = ex.terms.front();
  if (!(lead.exponent == BigRat(BigInt(deg_p / 2))) || lead.coefficient.is_zero()) return BigRat();
  BigRat c = lead.coefficient;
  c.invert();
  return c;
}

}  // namespace

std::vector<PlaceResidue> residues_at_infinity(uint64_t n, const QPoly& p, std::span<const RatFn> r, Budget* budget,
                                               std::vector<ExpansionGap>* gaps) {
  std::vector<PlaceResidue> out;
  if (n == 0 || n > std::numeric_limits<uint32_t>::max()) return out;
  const int64_t deg_p = degree_at_least_zero(qpoly_trim(p));
  int64_t deg_num = 0, deg_any = 0, top_j = 0;
  for (size_t j = 0; j < r.size(); ++j) {
    deg_num = std::max(deg_num, degree_at_least_zero(r[j].numerator()));
    deg_any = std::max({deg_any, degree_at_least_zero(r[j].numerator()), degree_at_least_zero(r[j].denominator())});
    if (!r[j].is_zero()) top_j = static_cast<int64_t>(j);
  }
  const int64_t degree_n = static_cast<int64_t>(n);
  // v(y) = −e·deg P/n at every place above infinity; ⌈deg P/n⌉ bounds it per e.
  const int64_t y_pole = (deg_p + degree_n - 1) / degree_n;
  // w = 1/y must be known past u^(1 + deg num + (J + 1)·deg P/n) for the
  // coefficient of t^e in Σ R_j·y^j to be exact (J the top index j).
  const BigRat needed =
      BigRat(BigInt(1 + deg_num)) + BigRat(BigInt(sat_mul(top_j + 1, deg_p)), BigInt(degree_n));
  const int64_t order = std::max(sat_add(sat_add(deg_any, deg_p), degree_n + 4),
                                 sat_add(sat_add(deg_num, sat_mul(top_j + 1, y_pole)), 3));
  const std::vector<PuiseuxExpansion> expansions = expansions_at_infinity(n, p, order_u32(order), budget);
  if (gaps != nullptr && expansions.size() < n) gaps->push_back({BigRat(), true});
  PlacePicker picker;
  for (size_t i = 0; i < expansions.size(); ++i) {
    poll(budget);
    const PuiseuxExpansion& ex = expansions[i];
    if (!picker.take(ex.ramification)) continue;
    if (gaps != nullptr && !(needed < ex.truncation.value_or(needed + BigRat(BigInt(1))))) {
      gaps->push_back({BigRat(), true});
    }
    if (ex.ramification > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) continue;
    const int64_t e = static_cast<int64_t>(ex.ramification);
    // The fixed e·(2·deg P + 2) + 8 is too short once a numerator of high
    // degree or a high power of y brings large negative exponents in.
    const int64_t prec = std::max(sat_add(sat_mul(e, 2 * deg_p + 2), 8),
                                  sat_add(sat_add(sat_mul(e, deg_num + 2), sat_mul(sat_mul(top_j, e), y_pole)), 8));
    const std::optional<LocalSeries> y = series_inverse(series_from_expansion(ex), prec, budget);
    if (!y) continue;
    LocalSeries f;
    for (size_t j = 0; j < r.size(); ++j) {
      if (r[j].is_zero()) continue;
      const std::optional<LocalSeries> inv_den =
          series_inverse(poly_at_infinity(r[j].denominator(), e, prec), prec, budget);
      if (!inv_den) continue;
      const LocalSeries rj = series_mul(poly_at_infinity(r[j].numerator(), e, prec), *inv_den, prec, budget);
      f = series_add(f, series_mul(rj, series_pow(*y, static_cast<uint32_t>(j), prec, budget), prec, budget));
    }
    const BigRat residue = -(BigRat(BigInt(e)) * series_coeff(f, e));
    if (residue.is_zero()) continue;
    out.push_back({leading_value_at_infinity(n, deg_p, ex), BigRat(), residue, i, ex.ramification, true});
  }
  return out;
}

std::vector<PlaceResidue> all_place_residues(uint64_t n, const QPoly& p, std::span<const RatFn> r, Budget* budget) {
  std::vector<PlaceResidue> out = residues_at_places(n, p, r, budget);
  for (PlaceResidue& place : residues_at_infinity(n, p, r, budget)) out.push_back(std::move(place));
  return out;
}

std::vector<ConjugatePole> conjugate_pole_residues(uint64_t n, const QPoly& p, std::span<const RatFn> r,
                                                   Budget* budget) {
  std::vector<ConjugatePole> out;
  if (n != 2) return out;
  const QPoly pt = qpoly_trim(p);
  const RatFn zero;
  const RatFn& r0 = r.size() > 0 ? r[0] : zero;
  const RatFn& r1 = r.size() > 1 ? r[1] : zero;
  const QPoly d0 = r0.is_zero() ? qpoly_one() : r0.denominator();
  const QPoly d1 = r1.is_zero() ? qpoly_one() : r1.denominator();
  const QPoly l = qpoly_quo(qpoly_mul(d0, d1), qpoly_gcd(d0, d1, budget));
  if (qpoly_degree(l) <= 0) return out;
  const QPoly dl = qpoly_derivative(l);
  if (qpoly_degree(qpoly_gcd(l, dl, budget)) >= 1) return out;
  const QPoly n0 = qpoly_mul(r0.numerator(), qpoly_quo(l, d0));
  const QPoly n1 = qpoly_mul(r1.numerator(), qpoly_quo(l, d1));
  // Every irreducible factor, x among them: a pole at 0 with P(0) not a
  // rational square has irrational places like any other.
  for (const MonicFactor& factor : monic_factors_over_q(l, budget)) {
    poll(budget);
    const QPoly& f = factor.coefficients;
    if (!pt.empty() && qpoly_degree(qpoly_gcd(f, pt, budget)) >= 1) continue;
    if (f.size() == 2) {
      if (exact_rational_sqrt(poly_eval(RationalField{}, pt, -f[0]))) continue;
    }
    const std::optional<QPoly> inv = qpoly_inv_mod(qpoly_rem(dl, f), f, budget);
    if (!inv) continue;
    QPoly res0 = qpoly_trim(qpoly_rem(qpoly_mul(qpoly_rem(n0, f), *inv), f));
    QPoly res1 = qpoly_trim(qpoly_rem(qpoly_mul(qpoly_rem(n1, f), *inv), f));
    out.push_back({f, std::move(res0), std::move(res1), static_cast<uint64_t>(f.size() - 1)});
  }
  return out;
}

BigRat residue_sum(uint64_t n, const QPoly& p, std::span<const RatFn> r, Budget* budget) {
  BigRat s;
  for (const PlaceResidue& place : all_place_residues(n, p, r, budget)) s += place.residue;
  for (const ConjugatePole& pole : conjugate_pole_residues(n, p, r, budget)) {
    s += BigRat(BigInt(2)) * NumberField(qpoly_trim(pole.minpoly)).trace(pole.res0);
  }
  return s;
}

}  // namespace quorvane
