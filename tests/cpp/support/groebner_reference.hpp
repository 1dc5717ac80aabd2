// A naive Groebner engine written straight over GbPoly arithmetic with
// rational coefficients: the textbook division (cyclic choice of divisor) and
// Buchberger's algorithm with the coprime criterion alone. It shares nothing
// with the packed fraction-free engine but GbPoly and s_polynomial (GbPoly
// arithmetic too), so agreeing with it checks the engine's arithmetic,
// packing and choices.
// Slow: for small inputs only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "core/groebner/gb_poly.hpp"
#include "core/groebner/reduce.hpp"

namespace quorvane {

inline void PrintTo(const GbPoly& p, std::ostream* os) { *os << p.debug_string(); }

namespace test {

// The remainder of p by `divisors`, the leading term always cancelled by the
// first divisor, cyclically from the last one used, that divides it.
inline GbPoly reference_normal_form(const GbPoly& p, const std::vector<GbPoly>& divisors, MonomialOrder order) {
  GbPoly w = p;
  GbPoly r(p.n_vars());
  size_t start = 0;
  while (!w.is_zero()) {
    auto lt = w.leading_term(order);
    std::vector<uint32_t> t(lt->exponents.begin(), lt->exponents.end());
    BigRat c = lt->coefficient;
    bool reduced = false;
    for (size_t k = 0; k < divisors.size() && !reduced; ++k) {
      size_t idx = (start + k) % divisors.size();
      const GbPoly& g = divisors[idx];
      if (g.is_zero() || g.n_vars() != p.n_vars()) continue;
      auto lg = g.leading_term(order);
      if (!monomial_divides(lg->exponents, t)) continue;
      std::vector<uint32_t> q(t.size());
      for (size_t i = 0; i < t.size(); ++i) q[i] = t[i] - lg->exponents[i];
      BigRat factor = c / lg->coefficient;
      w = GbPoly::sub(w, GbPoly::mul_term(g, q, factor));
      start = idx;
      reduced = true;
    }
    if (!reduced) {
      GbPoly term = GbPoly::monomial(t, c);
      r = GbPoly::add(r, term);
      w = GbPoly::sub(w, term);
    }
  }
  return r;
}

// The reduced Groebner basis as a set (sorted by debug text), by plain
// Buchberger: pairs by smallest lcm first, only the coprime criterion, then
// minimisation and tail reduction.
inline std::vector<GbPoly> reference_reduced_basis(std::vector<GbPoly> polys, MonomialOrder order) {
  std::vector<GbPoly> g;
  for (GbPoly& p : polys) {
    if (!p.is_zero()) g.push_back(p.monic(order));
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t j = 0; j < g.size(); ++j) {
    for (size_t i = 0; i < j; ++i) pairs.emplace_back(i, j);
  }
  auto lcm_of = [&](std::pair<size_t, size_t> p) {
    return monomial_lcm(*g[p.first].leading_monomial(order), *g[p.second].leading_monomial(order));
  };
  while (!pairs.empty()) {
    auto best = std::min_element(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
      return MonomialOrder::compare(order, lcm_of(a), lcm_of(b)) < 0;
    });
    auto [i, j] = *best;
    pairs.erase(best);
    auto li = *g[i].leading_monomial(order);
    auto lj = *g[j].leading_monomial(order);
    bool coprime = true;
    for (size_t k = 0; k < li.size(); ++k) coprime = coprime && (li[k] == 0 || lj[k] == 0);
    if (coprime) continue;
    GbPoly r = reference_normal_form(s_polynomial(g[i], g[j], order), g, order);
    if (r.is_zero()) continue;
    g.push_back(r.monic(order));
    for (size_t k = 0; k + 1 < g.size(); ++k) pairs.emplace_back(k, g.size() - 1);
  }
  // Minimise: drop an element whose leading monomial another's divides (of equal ones keep the first).
  std::vector<GbPoly> minimal;
  for (size_t i = 0; i < g.size(); ++i) {
    auto li = g[i].leading_monomial(order);
    bool drop = false;
    for (size_t j = 0; j < g.size() && !drop; ++j) {
      if (j == i) continue;
      auto lj = g[j].leading_monomial(order);
      if (monomial_divides(*lj, *li) && (*lj != *li || j < i)) drop = true;
    }
    if (!drop) minimal.push_back(g[i]);
  }
  std::vector<GbPoly> reduced;
  for (size_t i = 0; i < minimal.size(); ++i) {
    std::vector<GbPoly> others;
    for (size_t j = 0; j < minimal.size(); ++j) {
      if (j != i) others.push_back(minimal[j]);
    }
    reduced.push_back(reference_normal_form(minimal[i], others, order).monic(order));
  }
  std::sort(reduced.begin(), reduced.end(),
            [](const GbPoly& a, const GbPoly& b) { return a.debug_string() < b.debug_string(); });
  return reduced;
}

// A list as a set, for comparisons that ignore list order.
inline std::vector<GbPoly> as_set(std::vector<GbPoly> polys) {
  std::sort(polys.begin(), polys.end(),
            [](const GbPoly& a, const GbPoly& b) { return a.debug_string() < b.debug_string(); });
  return polys;
}

// A random polynomial in n variables: up to `terms` terms, exponents below
// max_exp, coefficients p/q with |p| <= bound, q in 1..3.
inline GbPoly random_gbpoly(std::mt19937_64& rng, size_t n, int terms, uint32_t max_exp, int64_t bound) {
  std::uniform_int_distribution<uint32_t> e(0, max_exp - 1);
  std::uniform_int_distribution<int64_t> c(-bound, bound);
  std::uniform_int_distribution<int64_t> d(1, 3);
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  for (int t = 0; t < terms; ++t) {
    for (size_t k = 0; k < n; ++k) exps.push_back(e(rng));
    coeffs.emplace_back(BigInt(c(rng)), BigInt(d(rng)));
  }
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

// The value of p at a rational point, term by term with GMP alone.
inline BigRat eval_gbpoly(const GbPoly& p, const std::vector<BigRat>& point) {
  BigRat sum;
  for (size_t t = 0; t < p.term_count(); ++t) {
    BigRat term = p.coefficient(t);
    ExponentView e = p.exponents(t);
    for (size_t k = 0; k < e.size(); ++k) {
      for (uint32_t i = 0; i < e[k]; ++i) term *= point[k];
    }
    sum += term;
  }
  return sum;
}

}  // namespace test
}  // namespace quorvane
