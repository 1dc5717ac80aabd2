#include "core/algebra/ratfn_bivariate.hpp"

#include <cstdint>
#include <utility>

namespace quorvane {

namespace {

// Σ_j m·q_j·x^j·t^i into `out` (unsorted); m·q_j must be integers.
void push_row(FlintMpoly& out, const QPoly& q, const BigInt& m, uint64_t t_power) {
  uint64_t exps[2] = {t_power, 0};
  for (size_t j = 0; j < q.size(); ++j) {
    if (q[j].is_zero()) continue;
    exps[1] = j;
    out.push_term(BigInt::divexact(q[j].numerator() * m, q[j].denominator()), exps);
  }
}

}  // namespace

MpolyCtxRef bivariate_context() { return FlintMpolyCtx::create(2); }

ClearedPoly clear_denominators(const std::vector<RatFn>& p, const MpolyCtxRef& ctx) {
  // p = Σ rows_i·t^i / l with l the lcm of the x-denominators, then both
  // sides times m, the lcm of the rational denominators.
  QPoly l = qpoly_one();
  for (const RatFn& c : p) {
    if (!c.is_polynomial()) l = qpoly_lcm(l, c.denominator());
  }
  const bool polynomial = l.size() == 1;
  std::vector<QPoly> rows;
  rows.reserve(p.size());
  BigInt m(1);
  for (const BigRat& q : l) m = BigInt::lcm(m, q.denominator());
  for (const RatFn& c : p) {
    rows.push_back(polynomial || c.denominator() == l ? c.numerator()
                                                       : qpoly_mul(c.numerator(), qpoly_quo(l, c.denominator())));
    for (const BigRat& q : rows.back()) m = BigInt::lcm(m, q.denominator());
  }
  ClearedPoly out{FlintMpoly(ctx), FlintMpoly(ctx)};
  for (size_t i = 0; i < rows.size(); ++i) push_row(out.poly, rows[i], m, i);
  out.poly.finish_terms();
  push_row(out.scale, l, m, 0);
  out.scale.finish_terms();
  return out;
}

std::vector<QPoly> t_coefficients(const FlintMpoly& p) {
  if (p.is_zero()) return {};
  std::vector<QPoly> rows(static_cast<size_t>(p.degrees()[0]) + 1);
  std::vector<uint64_t> exps;
  for (size_t k = 0; k < p.length(); ++k) {
    p.term_exponents(k, exps);
    QPoly& row = rows[static_cast<size_t>(exps[0])];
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
  for (QPoly& row : rows) out.emplace_back(std::move(row), lead);
  return out;
}

}  // namespace quorvane
