// The determinant: cofactor expansion for small symbolic matrices, fraction-
// free elimination for rational ones and for larger symbolic ones.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/algebra/fraction_free.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/queries.hpp"
#include "core/matrix/entry_ops.hpp"
#include "core/matrix/expr_arith.hpp"
#include "core/matrix/float_lu.hpp"
#include "core/matrix/matrix.hpp"
#include "core/matrix/matrix_error.hpp"
#include "core/matrix/rational_grid.hpp"
#include "core/poly/generator_poly.hpp"

namespace quorvane {

namespace {

ExprId rational_determinant(const RationalGrid& grid, ExprPool& pool, Budget* budget) {
  return rational_to_expr(pool, quorvane::rational_determinant(grid, budget));
}

// Cofactor expansion along row 0 over the columns `cols` of rows first_row ...
ExprId cofactor_determinant(const Matrix& a, size_t first_row, const std::vector<size_t>& cols, ExprPool& pool,
                            Budget* budget) {
  const size_t n = cols.size();
  if (n == 1) return a.at(first_row, cols[0]);
  if (n == 2) {
    const ExprId p = pool.mul({a.at(first_row, cols[0]), a.at(first_row + 1, cols[1])});
    const ExprId q = pool.mul({a.at(first_row, cols[1]), a.at(first_row + 1, cols[0])});
    const ExprId m = pool.mul({pool.integer_i64(-1), q});
    return simplified(sum2(p, m, pool), pool, budget);
  }
  std::vector<ExprId> terms;
  terms.reserve(n);
  std::vector<size_t> minor_cols;
  for (size_t i = 0; i < n; ++i) {
    minor_cols.clear();
    for (size_t c = 0; c < n; ++c) {
      if (c != i) minor_cols.push_back(cols[c]);
    }
    const ExprId minor = cofactor_determinant(a, first_row + 1, minor_cols, pool, budget);
    const ExprId sign = pool.integer_i64(i % 2 == 0 ? 1 : -1);
    terms.push_back(pool.mul({sign, a.at(first_row, cols[i]), minor}));
  }
  return simplified(pool.add(std::move(terms)), pool, budget);
}

// log2(2^a + 2^b) without leaving the double range.
double log2_add(double a, double b) {
  if (a < b) std::swap(a, b);
  return std::isinf(b) ? a : a + std::log2(1.0 + std::exp2(b - a));
}

// Refuses, before any elimination, a determinant whose coefficients could
// pass the size cap (kMaxPowerBits). Its terms are bounded by the monomials
// within the degree sums of the rows and by the product of the row (and of
// the column) term counts; its coefficient 1-norm by the product of the row
// 1-norms. Bareiss's intermediate entries are minors, bounded the same way,
// so a determinant past this estimate would be refused at some step anyway,
// after minutes of work: 16 rows in 13 symbols passes it, 24 rows in 3 does
// not.
void check_determinant_size(const std::vector<MultiPoly>& entries, size_t n) {
  const size_t nvars = entries.front().flint().nvars();
  std::vector<uint64_t> degrees(nvars, 0);
  uint64_t total = 0;
  double log2_row_terms = 0.0, log2_norm = 0.0;
  std::vector<double> log2_col_terms(n, -INFINITY);
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint64_t> row_degrees(nvars, 0);
    uint64_t row_total = 0;
    double row_terms = -INFINITY, row_norm = -INFINITY;
    for (size_t j = 0; j < n; ++j) {
      const FlintMpoly& e = entries[i * n + j].flint();
      if (e.is_zero()) continue;
      const std::vector<uint64_t> d = e.degrees();
      for (size_t v = 0; v < nvars; ++v) row_degrees[v] = std::max(row_degrees[v], d[v]);
      row_total = std::max(row_total, e.total_degree());
      const double terms = std::log2(static_cast<double>(e.length()));
      row_terms = log2_add(row_terms, terms);
      log2_col_terms[j] = log2_add(log2_col_terms[j], terms);
      row_norm = log2_add(row_norm, terms + static_cast<double>(e.max_bits()));
    }
    if (std::isinf(row_terms)) return;  // a zero row: the determinant is 0
    for (size_t v = 0; v < nvars; ++v) degrees[v] += row_degrees[v];
    total += row_total;
    log2_row_terms += row_terms;
    log2_norm += row_norm;
  }
  double log2_col_product = 0.0;
  for (double c : log2_col_terms) log2_col_product += c;
  const double log2_monomials = std::log2(static_cast<double>(monomial_count_bound(degrees.data(), nvars, total)));
  const double log2_terms = std::min({log2_monomials, log2_row_terms, log2_col_product});
  const double log2_bits = log2_terms + std::log2(log2_norm + 1.0);
  if (log2_bits > std::log2(static_cast<double>(kMaxPowerBits))) {
    throw LimitExceeded("determinant: its polynomial would need up to about " +
                        bits_estimate_text(std::exp2(log2_bits)) + " bits of coefficients (up to " +
                        bits_estimate_text(std::exp2(log2_terms)) + " terms), above the cap of " +
                        std::to_string(kMaxPowerBits) + " bits");
  }
}

// Whether every entry below the diagonal, or every entry above it, is the
// Integer 0 or a Float zero.
bool is_triangular(const Matrix& a, const ExprPool& pool) {
  auto zero = [&](ExprId e) {
    const auto* f = pool.node(e).get_if<FloatNode>();
    return f != nullptr ? f->value.is_zero() : is_zero(pool, e);
  };
  bool lower_zero = true, upper_zero = true;
  for (size_t i = 0; i < a.rows && (lower_zero || upper_zero); ++i) {
    for (size_t j = 0; j < a.cols; ++j) {
      if (i == j || zero(a.at(i, j))) continue;
      (i > j ? lower_zero : upper_zero) = false;
    }
  }
  return lower_zero || upper_zero;
}

}  // namespace

ExprId Matrix::det(const Matrix& a, ExprPool& pool, Budget* budget) {
  if (!a.is_square()) throw make_matrix_error(MatrixErrorKind::NotSquare);
  const size_t n = a.rows;
  if (n == 0) return pool.integer_i64(1);
  // A 1×1 matrix is its entry, which must have a value like any other.
  refuse_undefined_entries(a, pool, budget);
  if (n == 1) return a.entries[0];
  if (std::optional<std::vector<RationalRef>> refs = number_refs(a, pool)) {
    return rational_to_expr(pool, quorvane::rational_determinant(n, *refs, budget));
  }
  if (std::optional<RationalGrid> grid = rational_grid(a, pool, "determinant")) return rational_determinant(*grid, pool, budget);
  if (std::optional<ExprId> value = float_determinant(a, pool, budget)) return *value;
  // A triangular matrix's determinant is the product of its diagonal, in row
  // order: no elimination, and none of the size estimates that bound one (a
  // triangle of 20 distinct logs was refused by them).
  if (is_triangular(a, pool)) {
    std::vector<ExprId> diagonal(n);
    for (size_t i = 0; i < n; ++i) diagonal[i] = a.at(i, i);
    return simplified(pool.mul(std::move(diagonal)), pool, budget);
  }
  if (n > kCofactorMaxOrder) {
    if (std::optional<GeneratorPolys> polys = entries_as_generator_polys(a.entries, pool, budget)) {
      check_determinant_size(polys->values, n);
      GeneratorPolyDomain ring{polys->generators};
      DomainRows<GeneratorPolyDomain> rows(n);
      for (size_t i = 0; i < n; ++i) {
        rows[i].assign(polys->values.begin() + static_cast<ptrdiff_t>(i * n),
                       polys->values.begin() + static_cast<ptrdiff_t>((i + 1) * n));
      }
      MultiPoly value = [&] {
        try {
          return bareiss_determinant(ring, std::move(rows), budget);
        } catch (const ConversionError& e) {
          // Entries of degree at most kMaxRingExponent keep every exponent
          // far below 32 bits: the refusal is a product past the size cap.
          throw LimitExceeded("determinant: an elimination step's " + e.message());
        }
      }();
      return simplified(value.to_expr(pool), pool, budget);
    }
  }
  // Small matrices, and those whose entries do not commute: the expansion
  // keeps every product in row order. Non-commuting entries have no ring to
  // eliminate in, so their expansion is capped instead (n! products).
  if (n > kNonCommutativeCofactorMaxOrder) {
    throw LimitExceeded("determinant: entries that do not commute are expanded by cofactors up to order " +
                        std::to_string(kNonCommutativeCofactorMaxOrder));
  }
  std::vector<size_t> cols(n);
  for (size_t j = 0; j < n; ++j) cols[j] = j;
  return cofactor_determinant(a, 0, cols, pool, budget);
}

}  // namespace quorvane
