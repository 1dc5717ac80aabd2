/*
 * Turns a term list into the rational Puiseux expansions of y at x = 0, or at x = a after
 * substituting x = t + a. The polynomial is collected, its common power of x removed, and f(0, y)
 * stored beside it. Each rational root c of f(0, y) then starts branches, with y shifted by c
 * because newton_recursion finds only branches tending to 0. A curve with no nonzero term yields
 * an empty list.
 */
#include "core/puiseux/puiseux.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/rational_roots.hpp"

namespace quorvane {

namespace {

constexpr RationalField kQ{};

PuiseuxPoly curve_polynomial(std::span<const BivariateTerm> terms) {
  std::vector<PuiseuxPoly::Entry> entries;
  entries.reserve(terms.size());
  for (const BivariateTerm& t : terms) {
    if (t.coefficient.is_zero()) continue;
    entries.push_back({SupportPoint{BigRat::from_i64(t.x_degree), t.y_degree}, t.coefficient});
  }
  return PuiseuxPoly::collect(kQ, std::move(entries));
}

// The curve in t = x − a: every term γ·x^d·y^j becomes Σ_i C(d, i)·a^(d−i)·γ·t^i·y^j.
PuiseuxPoly shifted_curve_polynomial(std::span<const BivariateTerm> terms, const BigRat& a) {
  uint32_t top = 0;
  const uint64_t a_bits = kQ.size_bits(a);
  double bits = 0.0;
  size_t count = 0;
  for (const BivariateTerm& t : terms) {
    if (t.coefficient.is_zero()) continue;
    top = std::max(top, t.x_degree);
    bits += binomial_expansion_bits(t.x_degree, a_bits, kQ.size_bits(t.coefficient));
    count += static_cast<size_t>(t.x_degree) + 1;
  }
  // Must come before power_table, so that an oversized table or expansion is refused before it
  // takes memory.
  check_binomial_expansion_bits(bits + power_table_bits(top, a_bits));
  const std::vector<BigRat> powers = power_table(kQ, a, top);
  std::vector<PuiseuxPoly::Entry> entries;
  entries.reserve(count);
  for (const BivariateTerm& t : terms) {
    // With a = 2 the term 3·x²·y yields 12·y, 12·t·y and 3·t²·y.
    for_each_binomial_term(kQ, t.x_degree, t.coefficient, powers, a.is_zero(), [&](uint32_t i, BigRat c) {
      entries.push_back({SupportPoint{BigRat::from_i64(i), t.y_degree}, std::move(c)});
    });
  }
  return PuiseuxPoly::collect(kQ, std::move(entries));
}

std::optional<CurveAtOrigin> at_origin(PuiseuxPoly f) {
  if (f.empty()) return std::nullopt;
  // Without this, x·y − x² would give f(0, y) = 0, which singles out no starting value; divided by
  // x it is y − x, with root 0.
  f.strip_x_power();
  QPoly at_zero = y_polynomial_at_zero(f);
  return CurveAtOrigin{std::move(f), std::move(at_zero)};
}

}  // namespace

std::vector<PuiseuxExpansion> newton_puiseux_of(const CurveAtOrigin& curve, uint32_t n, Budget* budget) {
  const BigRat order = BigRat::from_i64(n);
  std::vector<PuiseuxExpansion> out;
  for (const BigRat& c : rational_roots(curve.at_zero, budget)) {
    for (PuiseuxBranch& branch : newton_recursion(shift_y(curve.f, c), order, 0, budget)) {
      std::vector<PuiseuxTerm> terms;
      terms.reserve(branch.terms.size() + 1);
      // The recursion returns positive exponents only, so the constant goes first; c = 0 is left
      // out to keep zero coefficients off the series.
      if (!c.is_zero()) terms.push_back({BigRat(), c});
      for (PuiseuxTerm& t : branch.terms) terms.push_back(std::move(t));
      truncate_rational_terms(terms, branch.exact, order);
      sort_by_exponent(terms);
      // Taken after truncation, so dropped exponents do not count: x + x^(5/2) + … at n = 2 keeps
      // x and has index 1.
      const uint64_t ramification = ramification_index(terms);
      out.push_back(PuiseuxExpansion{std::move(terms), ramification,
                                     branch.exact ? std::nullopt : std::optional<BigRat>(order)});
    }
  }
  return out;
}

std::optional<CurveAtOrigin> curve_at_origin(std::span<const BivariateTerm> terms) {
  return at_origin(curve_polynomial(terms));
}

std::vector<PuiseuxExpansion> newton_puiseux(std::span<const BivariateTerm> terms, uint32_t n, Budget* budget) {
  std::optional<CurveAtOrigin> curve = curve_at_origin(terms);
  return curve ? newton_puiseux_of(*curve, n, budget) : std::vector<PuiseuxExpansion>{};
}

std::vector<PuiseuxExpansion> puiseux_expansions(std::span<const BivariateTerm> terms, const BigRat& a, uint32_t n,
                                                Budget* budget) {
  if (a.is_zero()) return newton_puiseux(terms, n, budget);
  std::optional<CurveAtOrigin> curve = at_origin(shifted_curve_polynomial(terms, a));
  return curve ? newton_puiseux_of(*curve, n, budget) : std::vector<PuiseuxExpansion>{};
}

void truncate_rational_terms(std::vector<PuiseuxTerm>& terms, bool exact, const BigRat& order) {
  if (exact) return;
  // At n = 2 the branch x + x² + … is cut with x² already on its path, and that term goes here; at
  // n = 0 even the constant does.
  std::erase_if(terms, [&](const PuiseuxTerm& t) { return !(t.exponent < order); });
}

}  // namespace quorvane
