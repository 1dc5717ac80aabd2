#include "core/matrix/pivot_plan.hpp"

#include <algorithm>
#include <cmath>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/poly/generator_poly.hpp"

namespace quorvane {

namespace {

bool plain_symbols(const std::vector<ExprId>& generators, const ExprPool& pool) {
  return std::all_of(generators.begin(), generators.end(), [&](ExprId g) {
    const auto* s = pool.node(g).get_if<SymbolNode>();
    return s != nullptr && s->commutative && !is_pos_infinity(pool, g);
  });
}

// Row i times the lcm of its denominators: polynomials over Z[generators].
std::optional<std::vector<MultiPoly>> cleared_row(const std::vector<GeneratorFraction>& row) {
  MultiPoly common = row.front().den;
  for (size_t j = 1; j < row.size(); ++j) {
    const std::optional<MultiPoly> g = MultiPoly::gcd(common, row[j].den);
    if (!g) return std::nullopt;
    common = MultiPoly::mul(common, *MultiPoly::divides(row[j].den, *g));
  }
  std::vector<MultiPoly> out;
  out.reserve(row.size());
  for (const GeneratorFraction& f : row) {
    const std::optional<MultiPoly> scale = MultiPoly::divides(common, f.den);
    if (!scale) return std::nullopt;
    out.push_back(MultiPoly::mul(f.num, *scale));
  }
  return out;
}

// A bound on the terms of any minor: the product of the rows' term counts,
// and the monomials within the rows' summed degrees.
bool minors_small(const std::vector<std::vector<MultiPoly>>& rows, size_t nvars) {
  double log2_terms = 0.0;
  std::vector<uint64_t> degrees(nvars, 0);
  uint64_t total = 0;
  for (const auto& row : rows) {
    uint64_t terms = 0, row_total = 0;
    std::vector<uint64_t> row_degrees(nvars, 0);
    for (const MultiPoly& e : row) {
      if (e.is_zero()) continue;
      terms += e.term_count();
      row_total = std::max(row_total, e.total_degree());
      const std::vector<uint64_t> d = e.flint().degrees();
      for (size_t v = 0; v < nvars && v < d.size(); ++v) row_degrees[v] = std::max(row_degrees[v], d[v]);
    }
    if (terms > 0) log2_terms += std::log2(static_cast<double>(terms));
    for (size_t v = 0; v < nvars; ++v) degrees[v] += row_degrees[v];
    total += row_total;
  }
  const double monomials = static_cast<double>(monomial_count_bound(degrees.data(), nvars, total));
  return std::min(log2_terms, std::log2(monomials)) <= std::log2(static_cast<double>(kMaxPlanMinorTerms));
}

}  // namespace

std::optional<PivotPlan> exact_pivot_plan(const Matrix& m, const ExprPool& pool, Budget* budget) {
  if (m.rows == 0 || m.cols == 0) return std::nullopt;
  std::optional<GeneratorFractionsReading> reading;
  try {
    reading = read_generator_fractions(m.entries, pool, budget);
  } catch (const LimitExceeded&) {
    const Budget* b = budget_or_current(budget);
    if (b != nullptr && b->exhausted()) throw;
    return std::nullopt;  // a size cap of the reading: the zero test decides instead
  }
  if (!reading || !plain_symbols(reading->generators, pool)) return std::nullopt;
  std::vector<std::vector<MultiPoly>> rows;
  rows.reserve(m.rows);
  for (size_t i = 0; i < m.rows; ++i) {
    const std::vector<GeneratorFraction> row(reading->values.begin() + static_cast<ptrdiff_t>(i * m.cols),
                                             reading->values.begin() + static_cast<ptrdiff_t>((i + 1) * m.cols));
    std::optional<std::vector<MultiPoly>> cleared = cleared_row(row);
    if (!cleared) return std::nullopt;
    rows.push_back(std::move(*cleared));
  }
  // Where the bound on the minors is past the cap, the minors themselves may
  // still be small (8×8 of degree-6 polynomials in 3 symbols, whose
  // monomials the bound counts to 48 in each): the elimination runs, and is
  // given up at the first product past kMaxPlanTermPairs.
  const bool bounded = minors_small(rows, reading->generators.size());
  auto product = [&](const MultiPoly& a, const MultiPoly& b) -> std::optional<MultiPoly> {
    const uint64_t pairs = static_cast<uint64_t>(a.term_count()) * static_cast<uint64_t>(b.term_count());
    if (!bounded && pairs > kMaxPlanTermPairs) return std::nullopt;
    return MultiPoly::mul(a, b);
  };

  // Fraction-free row echelon form with the first-nonzero rule: after the
  // step of pivot k every entry below is a minor of order k + 1, so the
  // division by the previous pivot is exact (Sylvester's identity).
  PivotPlan plan;
  plan.reduction.pivot_rows.assign(m.rows, 0);
  plan.pivot_position.assign(m.cols, PivotPlan::npos);
  std::vector<size_t> origin(m.rows);
  for (size_t i = 0; i < m.rows; ++i) origin[i] = i;
  MultiPoly previous = MultiPoly::constant(reading->generators, 1);
  size_t p = 0;
  for (size_t c = 0; c < m.cols && p < m.rows; ++c) {
    size_t k = p;
    while (k < m.rows && rows[k][c].is_zero()) ++k;
    if (k == m.rows) continue;
    plan.pivot_position[c] = k;
    if (k != p) {
      std::swap(rows[k], rows[p]);
      std::swap(origin[k], origin[p]);
    }
    for (size_t i = p + 1; i < m.rows; ++i) {
      charge(budget, m.cols - c);
      for (size_t j = c + 1; j < m.cols; ++j) {
        poll(budget);
        std::optional<MultiPoly> left = product(rows[p][c], rows[i][j]);
        std::optional<MultiPoly> right = left ? product(rows[i][c], rows[p][j]) : std::nullopt;
        if (!right) return std::nullopt;
        std::optional<MultiPoly> q = MultiPoly::divides(MultiPoly::sub(*left, *right), previous);
        if (!q) contract_fail("exact_pivot_plan: a fraction-free division is not exact");
        rows[i][j] = std::move(*q);
      }
      rows[i][c] = MultiPoly(reading->generators);
    }
    previous = rows[p][c];
    plan.reduction.pivot_columns.push_back(c);
    plan.reduction.pivot_rows[origin[p]] = 1;
    ++p;
  }
  return plan;
}

}  // namespace quorvane
