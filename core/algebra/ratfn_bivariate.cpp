/*
 * Finds a gcd over Q(x) through FLINT: both operands are cleared of denominators on one shared
 * context, and the integer gcd is split by powers of t and divided by its leading coefficient. The
 * clearing scales are dropped because a gcd over a field ignores constant factors.
 */
#include "core/algebra/ratfn_bivariate.hpp"

#include <cstdint>
#include <utility>

namespace quorvane {

MpolyCtxRef bivariate_context() { return FlintMpolyCtx::create(2); }

std::vector<QPoly> t_coefficients(const FlintMpoly& p) {
  if (p.is_zero()) return {};
  std::vector<QPoly> rows(static_cast<size_t>(p.degrees()[0]) + 1);
  std::vector<uint64_t> exps;
  for (size_t k = 0; k < p.length(); ++k) {
    p.term_exponents(k, exps);
    QPoly& row = rows[static_cast<size_t>(exps[0])];
    // Growing the row fills skipped powers of x with zeros.
    if (row.size() <= exps[1]) row.resize(static_cast<size_t>(exps[1]) + 1);
    row[static_cast<size_t>(exps[1])] = BigRat(p.term_coeff(k));
  }
  return rows;
}

std::optional<std::vector<RatFn>> ratfn_poly_gcd(const std::vector<RatFn>& a, const std::vector<RatFn>& b) {
  const MpolyCtxRef ctx = bivariate_context();
  std::optional<FlintMpoly> g = FlintMpoly::gcd(clear_denominators(a, ctx).poly, clear_denominators(b, ctx).poly);
  if (!g || g->is_zero()) return std::nullopt;
  std::vector<QPoly> rows = t_coefficients(*g);
  // Monic in t: each coefficient over the leading one.
  const QPoly lead = rows.back();
  std::vector<RatFn> out;
  out.reserve(rows.size());
  // The last pass moves out the leading row itself, so lead has to be a copy. Rows [x^2, x] become
  // [x, 1].
  for (QPoly& row : rows) out.emplace_back(std::move(row), lead);
  return out;
}

}  // namespace quorvane
