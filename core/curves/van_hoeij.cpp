/*
 * Builds integral elements of the function field one y-degree at a time. A monic pure radical goes
 * to its own routine first; otherwise the discriminant yields the rational points to examine, and
 * each new candidate is divided down at those points until a pass brings no change or the cap is
 * reached. One such step turns the wanted vanishing on the branches above a point into linear
 * equations over Q. Its result is only a proposal, which the outer loop tests exactly before
 * adopting it.
 */
#include "core/curves/van_hoeij.hpp"

#include <algorithm>
#include <utility>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/base/contract.hpp"
#include "core/curves/local_series.hpp"
#include "core/puiseux/puiseux.hpp"

namespace quorvane {
namespace {

std::vector<BivariateTerm> curve_terms(const CurveModulus& f) {
  std::vector<BivariateTerm> terms;
  for (size_t j = 0; j < f.size(); ++j)
    for (size_t i = 0; i < f[j].size(); ++i)
      if (!f[j][i].is_zero()) terms.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), f[j][i]});
  return terms;
}

// The length test comes first because f[n] and f[0] are read right after it. Coefficients {−x^2,
// 0, 0, 1} pass with n = 3.
bool is_monic_pure_radical(const CurveModulus& f, int64_t n) {
  if (static_cast<int64_t>(f.size()) != n + 1 || !qpoly_eq(f[n], qpoly_one()) || qpoly_is_zero(f[0])) return false;
  for (int64_t j = 1; j < n; ++j)
    if (!qpoly_is_zero(f[j])) return false;
  return true;
}

int64_t largest_denominator_degree(const std::vector<FunctionFieldElement>& elements) {
  int64_t d = 0;
  for (const FunctionFieldElement& element : elements)
    for (const RatFn& c : element) d = std::max(d, qpoly_degree(c.denominator()));
  return d;
}

// (C + Σ c_i·b_i)/(x − a) for the c_i that make it vanish to order e at every
// rational branch above a; absent when no combination does.
std::optional<FunctionFieldElement> improvement_at(const AlgField& field, const std::vector<BivariateTerm>& terms,
                                                   const std::vector<FunctionFieldElement>& basis,
                                                   const FunctionFieldElement& candidate, const BigRat& a, int64_t n,
                                                   Budget* budget) {
  std::vector<FunctionFieldElement> elements = basis;
  elements.push_back(candidate);
  const int64_t prec1 = largest_denominator_degree(elements) + n + 3;
  const std::vector<PuiseuxExpansion> branches =
      puiseux_expansions(terms, a, static_cast<uint32_t>(std::min<int64_t>(prec1, UINT32_MAX)), budget);
  // Without a branch there would be no equations, and nothing would tie the quotient to this
  // point.
  if (branches.empty()) return std::nullopt;
  uint64_t e_max = 1;
  for (const PuiseuxExpansion& branch : branches) e_max = std::max(e_max, branch.ramification);
  // Orders in x − a are stretched by the ramification in the local parameter, so the most ramified
  // branch sets the length: prec1 = 8 with ramification 2 gives (8 + 3)·2 + 4 = 26.
  const int64_t prec2 = (prec1 + 3) * static_cast<int64_t>(e_max) + 4;
  const size_t k = basis.size();
  std::vector<std::vector<BigRat>> rows;
  std::vector<BigRat> rhs;
  for (const PuiseuxExpansion& branch : branches) {
    const int64_t e = static_cast<int64_t>(branch.ramification);
    const LocalSeries y = series_from_expansion(branch);
    std::vector<LocalSeries> values;
    for (const FunctionFieldElement& b : elements) values.push_back(series_eval_ratfn(b, a, e, prec2, y, budget));
    std::optional<int64_t> lowest;
    for (const LocalSeries& s : values)
      if (!s.empty()) lowest = std::min(lowest.value_or(s.begin()->first), s.begin()->first);
    // Dividing by x − a lowers the order by e, so each coefficient below order e must cancel,
    // poles included. With e = 2 and lowest order −1 that makes three equations, for m = −1, 0 and
    // 1.
    for (int64_t m = lowest.value_or(0); m < e; ++m) {
      std::vector<BigRat> row;
      for (size_t i = 0; i < k; ++i) row.push_back(series_coeff(values[i], m));
      rows.push_back(std::move(row));
      // The candidate is the last of the elements, at index k, and enters with fixed coefficient
      // 1, so its part moves to the right-hand side.
      rhs.push_back(-series_coeff(values[k], m));
    }
  }
  const auto c = solve_linear_system(RationalField{}, std::move(rows), std::move(rhs), k, budget);
  if (!c) return std::nullopt;
  FunctionFieldElement sum = candidate;
  for (size_t i = 0; i < k; ++i) {
    if ((*c)[i].is_zero()) continue;
    FunctionFieldElement scaled = basis[i];
    for (RatFn& coefficient : scaled) coefficient = RatFn::mul(coefficient, RatFn::from_poly(QPoly{(*c)[i]}));
    sum = field.add(sum, scaled);
  }
  const RatFn over_x_minus_a(qpoly_one(), QPoly{-a, BigRat::from_i64(1)});
  for (RatFn& coefficient : sum) coefficient = RatFn::mul(coefficient, over_x_minus_a);
  return sum;
}

}  // namespace

std::optional<std::vector<FunctionFieldElement>> vanhoeij_integral_basis(const CurveModulus& f, Budget* budget) {
  if (f.empty()) contract_fail("van Hoeij integral basis: index out of range (no coefficient)");
  const AlgField field(f);
  const int64_t n = field.extension().degree();
  if (n <= 0) return std::nullopt;
  // Here y^n = −f[0], hence the sign change; an absent answer falls through to the general method.
  if (is_monic_pure_radical(f, n)) {
    if (auto radical = integral_basis_radical(static_cast<uint64_t>(n), qpoly_neg(f[0]), budget)) return radical;
  }
  const QPoly discriminant = row_echelon_qx(f, budget);
  const std::vector<BigRat> points = integral_basis_local_data(discriminant, budget);
  // Two points and a discriminant of degree 6 allow 2·(6 + 2) + 4 = 20 improvements.
  const int64_t bound = std::max<int64_t>(static_cast<int64_t>(points.size()), 1) *
                            (std::max<int64_t>(qpoly_degree(discriminant), 0) + 2) +
                        4;
  const std::vector<BivariateTerm> terms = curve_terms(f);
  std::vector<FunctionFieldElement> basis{field.one()};
  for (int64_t k = 1; k < n; ++k) {
    // The earlier elements have lower y-degree, so adding them never cancels the y^k term; an
    // improvement only divides its coefficient by x − a.
    FunctionFieldElement candidate = field.mul(basis.back(), AlgField::gen());
    int64_t accepted = 0;
    bool improved = !points.empty();
    while (improved && accepted < bound) {
      improved = false;
      for (const BigRat& a : points) {
        auto next = improvement_at(field, terms, basis, candidate, a, n, budget);
        // An unchanged candidate must not count as progress, or the scan would repeat until the
        // cap.
        if (!next || field.eq(*next, candidate) || !is_integral_element(field, *next, budget)) continue;
        candidate = std::move(*next);
        ++accepted;
        improved = true;
        break;  // rescan from the first point
      }
    }
    basis.push_back(std::move(candidate));
  }
  // A candidate that was never improved has not been tested yet, so the whole basis is tested
  // here.
  for (const FunctionFieldElement& b : basis)
    if (!is_integral_element(field, b, budget)) return std::nullopt;
  return basis;
}

}  // namespace quorvane
