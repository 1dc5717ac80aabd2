#include "core/matrix/pivot_plan.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/algebra/fraction_free.hpp"
#include "core/errors/area_error.hpp"
#include "core/poly/generator_poly.hpp"
#include "core/poly/multipoly_domain.hpp"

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

// Arithmetic modulo the Mersenne prime 2^61 − 1, where the rows are looked at.
constexpr uint64_t kLookPrime = (uint64_t{1} << 61) - 1;

uint64_t mul_mod(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) % kLookPrime);
}

uint64_t pow_mod(uint64_t a, uint64_t e) {
  uint64_t r = 1;
  for (; e != 0; e >>= 1, a = mul_mod(a, a)) {
    if (e & 1u) r = mul_mod(r, a);
  }
  return r;
}

uint64_t value_at(const MultiPoly& f, const std::vector<uint64_t>& point) {
  uint64_t sum = 0;
  for (const auto& [key, coefficient] : f.terms()) {
    uint64_t t = coefficient.mod_u64(kLookPrime);
    for (size_t v = 0; v < key.size() && t != 0; ++v) {
      if (key[v] != 0) t = mul_mod(t, pow_mod(point[v], key[v]));
    }
    sum = (sum + t) % kLookPrime;
  }
  return sum;
}

uint64_t mixed(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A candidate the look found zero, to be proven so: the minor of the rows
// `rows` and `row` on the columns `cols` and `col` (the entry the
// elimination would hold there, times the pivots' minor).
struct Bordered {
  std::vector<size_t> rows;
  std::vector<size_t> cols;
  size_t row;
  size_t col;
};

// The plan read off the rows' values at a point modulo a prime: a candidate
// nonzero there is nonzero (its minor's value is), so it is the pivot; every
// candidate zero there is passed over only once its bordered minor is
// proven the zero polynomial, by expansion along its new column into minors
// of the pivots' order (Bareiss over Z[symbols]; a generic matrix has no
// such candidate, a rank-deficient one few). Absent when a proof fails (a
// point where a nonzero minor vanishes: the zero test then decides) or
// meets a size cap.
std::optional<PivotPlan> plan_at_a_point(const std::vector<std::vector<MultiPoly>>& cleared, size_t cols,
                                         const std::vector<ExprId>& vars, Budget* budget) {
  const size_t m = cleared.size();
  std::vector<uint64_t> point(vars.size());
  for (size_t v = 0; v < vars.size(); ++v) point[v] = mixed(0x5EED0000u + v) % kLookPrime;
  std::vector<std::vector<uint64_t>> values(m, std::vector<uint64_t>(cols));
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < cols; ++j) {
      charge(budget, cleared[i][j].term_count() + 1);
      values[i][j] = value_at(cleared[i][j], point);
    }
  }
  PivotPlan plan;
  plan.reduction.pivot_rows.assign(m, 0);
  plan.pivot_position.assign(cols, PivotPlan::npos);
  std::vector<size_t> origin(m);
  for (size_t i = 0; i < m; ++i) origin[i] = i;
  std::vector<size_t> pivot_rows, pivot_cols;
  std::vector<Bordered> to_prove;
  size_t p = 0;
  for (size_t c = 0; c < cols && p < m; ++c) {
    size_t k = p;
    for (; k < m && values[k][c] == 0; ++k) to_prove.push_back({pivot_rows, pivot_cols, origin[k], c});
    if (k == m) continue;
    plan.pivot_position[c] = k;
    std::swap(values[k], values[p]);
    std::swap(origin[k], origin[p]);
    const uint64_t inverse = pow_mod(values[p][c], kLookPrime - 2);
    for (size_t i = p + 1; i < m; ++i) {
      charge(budget, cols - c);
      const uint64_t f = mul_mod(values[i][c], inverse);
      for (size_t j = c; j < cols; ++j) {
        values[i][j] = (values[i][j] + kLookPrime - mul_mod(f, values[p][j])) % kLookPrime;
      }
    }
    pivot_rows.push_back(origin[p]);
    pivot_cols.push_back(c);
    plan.reduction.pivot_columns.push_back(c);
    plan.reduction.pivot_rows[origin[p]] = 1;
    ++p;
  }
  const MultiPolyDomain ring{vars};
  std::map<std::pair<std::vector<size_t>, std::vector<size_t>>, MultiPoly> minors;
  auto minor = [&](const std::vector<size_t>& rows, const std::vector<size_t>& on) -> const MultiPoly& {
    auto key = std::make_pair(rows, on);
    if (auto it = minors.find(key); it != minors.end()) return it->second;
    DomainRows<MultiPolyDomain> sub;
    for (size_t r : rows) {
      std::vector<MultiPoly> line;
      for (size_t c : on) line.push_back(cleared[r][c]);
      sub.push_back(std::move(line));
    }
    return minors.emplace(std::move(key), bareiss_determinant(ring, std::move(sub), budget)).first->second;
  };
  for (const Bordered& b : to_prove) {
    poll(budget);
    // Expansion along the last column of the rows b.rows, b.row.
    std::vector<size_t> rows = b.rows;
    rows.push_back(b.row);
    MultiPoly sum(vars);
    for (size_t k = 0; k < rows.size(); ++k) {
      const MultiPoly& entry = cleared[rows[k]][b.col];
      if (entry.is_zero()) continue;
      std::vector<size_t> others;
      for (size_t l = 0; l < rows.size(); ++l) {
        if (l != k) others.push_back(rows[l]);
      }
      const MultiPoly term = MultiPoly::mul(entry, minor(others, b.cols));
      sum = (k + b.rows.size()) % 2 == 0 ? MultiPoly::add(sum, term) : MultiPoly::sub(sum, term);
    }
    if (!sum.is_zero()) return std::nullopt;
  }
  return plan;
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
  // monomials the bound counts to 48 in each; (a_i + b_j)^4 of rank 5):
  // the pivots are read at a point and only the zeros there are proven.
  const bool bounded = minors_small(rows, reading->generators.size());
  if (!bounded) {
    try {
      return plan_at_a_point(rows, m.cols, reading->generators, budget);
    } catch (const LimitExceeded&) {
      if (exhausted(budget)) throw;
      return std::nullopt;
    } catch (const ConversionError&) {
      return std::nullopt;  // a product past the size cap of polynomials
    }
  }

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
        const MultiPoly t =
            MultiPoly::sub(MultiPoly::mul(rows[p][c], rows[i][j]), MultiPoly::mul(rows[i][c], rows[p][j]));
        std::optional<MultiPoly> q = MultiPoly::divides(t, previous);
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
