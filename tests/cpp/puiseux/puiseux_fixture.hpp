// Builders, texts and an independent series evaluator for the Puiseux tests:
// a curve is written as (x-degree, y-degree, "coefficient") triples; records
// are compared through one-line texts; curve_at_series substitutes a finite
// series into a curve by plain series products, sharing no code with the
// substitutions under test; conjugate_series spells out the series a record
// stands for, one per root of its modulus, as Calcium algebraic numbers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/algebra/clear_denominators.hpp"
#include "core/puiseux/algebraic_puiseux.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/qqbar_eval.hpp"

namespace quorvane::test {

struct CurveTerm {
  uint32_t x, y;
  const char* c;
};

inline std::vector<BivariateTerm> curve(std::initializer_list<CurveTerm> terms) {
  std::vector<BivariateTerm> out;
  for (const CurveTerm& t : terms) out.push_back(BivariateTerm{t.x, t.y, rat(t.c)});
  return out;
}

inline std::string text(const BigRat& q) {
  std::string s = q.numerator().to_string();
  if (!q.is_integer()) s += "/" + q.denominator().to_string();
  return s;
}

inline std::string text(const QPoly& element) {
  std::string s = "[";
  for (size_t i = 0; i < element.size(); ++i) s += (i ? ", " : "") + text(element[i]);
  return s + "]";
}

template <class E>
std::string text(const std::vector<SeriesTerm<E>>& terms) {
  std::string s = "[";
  for (size_t i = 0; i < terms.size(); ++i) {
    s += (i ? ", (" : "(") + text(terms[i].exponent) + ", " + text(terms[i].coefficient) + ")";
  }
  return s + "]";
}

// "[(0, 1), (1, 1/2)] e=1 n=3", "... exact" for an uncut branch.
inline std::string describe(const PuiseuxExpansion& r) {
  return text(r.terms) + " e=" + std::to_string(r.ramification) +
         (r.truncation ? " n=" + text(*r.truncation) : std::string(" exact"));
}

// As above with "m=<modulus> d=<degree>" after the terms when a field is open.
inline std::string describe(const AlgebraicPuiseuxExpansion& r) {
  std::string s = text(r.terms);
  if (r.modulus) s += " m=" + text(*r.modulus);
  s += " d=" + std::to_string(r.field_degree) + " e=" + std::to_string(r.ramification);
  return s + (r.truncation ? " n=" + text(*r.truncation) : std::string(" exact"));
}

template <class R>
std::vector<std::string> describe_all(const std::vector<R>& records) {
  std::vector<std::string> out;
  for (const R& r : records) out.push_back(describe(r));
  return out;
}

template <class E>
std::string describe(const SeriesBranch<E>& b) {
  return text(b.terms) + (b.exact ? " exact" : " cut");
}

// A truncated series Σ c·t^e over a field, by exponent.
template <Field F>
using SeriesMap = std::map<BigRat, FieldElement<F>>;

template <Field F>
SeriesMap<F> series_product(const F& field, const SeriesMap<F>& a, const SeriesMap<F>& b) {
  SeriesMap<F> r;
  for (const auto& [ea, ca] : a) {
    for (const auto& [eb, cb] : b) {
      auto [it, fresh] = r.try_emplace(ea + eb, field.zero());
      it->second = field.add(it->second, field.mul(ca, cb));
    }
  }
  std::erase_if(r, [&](const auto& entry) { return field.is_zero(entry.second); });
  return r;
}

// f(a + t, y(t)) for a finite series y with coefficients in the field, where
// `embed` carries a rational into the field.
template <Field F, class E, class Embed>
SeriesMap<F> curve_at_series(const F& field, const std::vector<BivariateTerm>& f, const BigRat& a,
                             const std::vector<SeriesTerm<E>>& y, Embed&& embed) {
  uint32_t dx = 0, dy = 0;
  for (const BivariateTerm& t : f) dx = std::max(dx, t.x_degree), dy = std::max(dy, t.y_degree);
  SeriesMap<F> one{{BigRat(), field.one()}};
  SeriesMap<F> ys, xs;
  for (const auto& t : y) ys[t.exponent] = t.coefficient;
  if (!a.is_zero()) xs[BigRat()] = embed(a);
  xs[BigRat::from_i64(1)] = field.one();
  std::vector<SeriesMap<F>> ypow{one}, xpow{one};
  for (uint32_t j = 1; j <= dy; ++j) ypow.push_back(series_product(field, ypow.back(), ys));
  for (uint32_t d = 1; d <= dx; ++d) xpow.push_back(series_product(field, xpow.back(), xs));
  SeriesMap<F> sum;
  for (const BivariateTerm& t : f) {
    SeriesMap<F> term = series_product(field, xpow[t.x_degree], ypow[t.y_degree]);
    for (const auto& [e, c] : term) {
      auto [it, fresh] = sum.try_emplace(e, field.zero());
      it->second = field.add(it->second, field.mul(c, embed(t.coefficient)));
    }
  }
  std::erase_if(sum, [&](const auto& entry) { return field.is_zero(entry.second); });
  return sum;
}

// The substitution of a record into its curve leaves nothing when the record
// is exact, and only terms of order at least the truncation otherwise.
template <class Map>
void expect_residual_order(const Map& residual, const std::optional<BigRat>& truncation,
                           const std::string& what) {
  if (!truncation) {
    EXPECT_TRUE(residual.empty()) << what << ": exact branch leaves " << residual.size() << " terms, lowest "
                                  << text(residual.begin()->first);
  } else if (!residual.empty()) {
    EXPECT_GE(residual.begin()->first, *truncation) << what << ": residual of order " << text(residual.begin()->first);
  }
}

inline uint32_t y_degree_of(const std::vector<BivariateTerm>& f) {
  uint32_t d = 0;
  for (const BivariateTerm& t : f) d = std::max(d, t.y_degree);
  return d;
}

// The product of two curves (terms may repeat).
inline std::vector<BivariateTerm> curve_product(const std::vector<BivariateTerm>& a,
                                                const std::vector<BivariateTerm>& b) {
  std::vector<BivariateTerm> out;
  for (const BivariateTerm& s : a) {
    for (const BivariateTerm& t : b) {
      out.push_back(BivariateTerm{s.x_degree + t.x_degree, s.y_degree + t.y_degree, s.coefficient * t.coefficient});
    }
  }
  return out;
}

// The curve f(x − a, y): what a curve written in t = x − a is in x.
inline std::vector<BivariateTerm> curve_in_x(const std::vector<BivariateTerm>& f_in_t, const BigRat& a) {
  std::vector<BivariateTerm> out;
  for (const BivariateTerm& t : f_in_t) {
    BigRat power = BigRat::from_i64(1);  // (−a)^(d − i), i from d down
    for (uint32_t i = t.x_degree + 1; i-- > 0;) {
      out.push_back(BivariateTerm{i, t.y_degree, BigRat(BigInt::binomial(t.x_degree, i)) * power * t.coefficient});
      power *= -a;
    }
  }
  return out;
}

// A series with exact algebraic coefficients, by increasing exponent.
using ExactSeries = std::vector<std::pair<BigRat, Qqbar>>;

// The series a record stands for: for each root θ of its modulus (Calcium's
// roots of the integer multiple), the terms with z = θ; the record itself
// when it has no modulus.
inline std::vector<ExactSeries> conjugate_series(const AlgebraicPuiseuxExpansion& r) {
  std::vector<Qqbar> roots;
  if (!r.modulus) {
    roots.emplace_back(0);  // never read: every coefficient is a constant
  } else {
    const FlintPoly m = *to_flint_integer_poly(*r.modulus);
    const slong n = static_cast<slong>(m.degree());
    qqbar_ptr found = _qqbar_vec_init(n);
    qqbar_roots_fmpz_poly(found, m.get(), QQBAR_ROOTS_IRREDUCIBLE);
    for (slong i = 0; i < n; ++i) {
      roots.emplace_back();
      qqbar_set(roots.back().get(), found + i);
    }
    _qqbar_vec_clear(found, n);
  }
  std::vector<ExactSeries> out;
  for (const Qqbar& theta : roots) {
    ExactSeries series;
    for (const NfTerm& t : r.terms) {
      Qqbar c(0);
      for (size_t i = t.coefficient.size(); i-- > 0;) {
        qqbar_mul(c.get(), c.get(), theta.get());
        qqbar_add(c.get(), c.get(), qqbar_of(t.coefficient[i]).get());
      }
      series.emplace_back(t.exponent, std::move(c));
    }
    out.push_back(std::move(series));
  }
  return out;
}

// No series is reported twice, within a record (its conjugates) or across.
inline void expect_distinct_series(const std::vector<AlgebraicPuiseuxExpansion>& records) {
  std::vector<std::pair<ExactSeries, std::string>> all;
  for (const AlgebraicPuiseuxExpansion& r : records) {
    for (ExactSeries& s : conjugate_series(r)) all.emplace_back(std::move(s), describe(r));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_FALSE(all[i].first == all[j].first) << "the same series twice: " << all[i].second << " and "
                                                 << all[j].second;
    }
  }
}

}  // namespace quorvane::test
