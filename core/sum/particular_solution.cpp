#include "core/sum/particular_solution.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/algebra/linear_solve.hpp"
#include "core/algebra/rational_field.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

constexpr int64_t kOrderOneTopPower = 40;
constexpr int64_t kOrderTwoTopPower = kMaxParticularSolutionDegree;
constexpr int kAttempts = 24;

QPoly monomial(uint32_t j) {
  QPoly p(j + 1);
  p[j] = BigRat::from_i64(1);
  return p;
}

// L(x^j) = Σ a[i]·(x − i)^j.
QPoly apply_operator(std::span<const BigRat> a, uint32_t j) {
  QPoly out = qpoly_scale(monomial(j), a[0]);
  for (size_t i = 1; i < a.size(); ++i) {
    out = qpoly_add(out, qpoly_scale(shifted_power(j, static_cast<int64_t>(i)), a[i]));
  }
  return qpoly_trim(std::move(out));
}

// The coefficients of p for the powers sigma .. sigma + size − 1, when the
// square system of the rows 0 .. size − 1 is regular.
std::optional<std::vector<BigRat>> solve_powers(std::span<const BigRat> a, const QPoly& g, uint32_t sigma,
                                                size_t size, Budget* budget) {
  std::vector<std::vector<BigRat>> rows(size, std::vector<BigRat>(size));
  for (size_t col = 0; col < size; ++col) {
    const QPoly image = apply_operator(a, sigma + static_cast<uint32_t>(col));
    for (size_t row = 0; row < size && row < image.size(); ++row) rows[row][col] = image[row];
  }
  std::vector<BigRat> rhs(size);
  for (size_t i = 0; i < size && i < g.size(); ++i) rhs[i] = g[i];
  return solve_unique_linear_system(RationalField{}, std::move(rows), std::move(rhs), budget);
}

ExprId polynomial_expr(ExprPool& pool, const std::vector<BigRat>& coeffs, uint32_t sigma, ExprId n) {
  std::vector<ExprId> terms;
  for (size_t i = 0; i < coeffs.size(); ++i) {
    if (coeffs[i].is_zero()) continue;
    const int64_t j = sigma + static_cast<int64_t>(i);
    const ExprId c = rational_to_expr(pool, coeffs[i]);
    if (j == 0) terms.push_back(c);
    else if (j == 1) terms.push_back(pool.mul({c, n}));
    else terms.push_back(pool.mul({c, pool.pow(n, pool.integer_i64(j))}));
  }
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

}  // namespace

QPoly shifted_power(uint32_t m, int64_t r) {
  return qpoly_compose_linear(monomial(m), BigRat::from_i64(1), BigRat::from_i64(-r));
}

std::variant<ExprId, std::string> particular_solution(ExprPool& pool, std::span<const BigRat> a, const QPoly& g,
                                                      ExprId n, Budget* budget) {
  const int64_t deg_g = qpoly_degree(g);
  if (a.size() == 2) {
    const std::string failure = "particular solution (order 1) failed";
    BigRat r = a[1];
    r.negate();
    const uint32_t sigma = r.is_one() ? 1 : 0;
    for (int t = 0; t < kAttempts; ++t) {
      const int64_t top = deg_g + sigma + t;
      if (top > kOrderOneTopPower) return failure;
      const size_t size = static_cast<size_t>(top - sigma + 1);
      if (auto c = solve_powers(a, g, sigma, size, budget)) return polynomial_expr(pool, *c, sigma, n);
    }
    return failure;
  }
  const std::string failure = "particular solution (order 2) failed";
  if (deg_g > kOrderTwoTopPower) return failure;
  for (int t = 0; t < kAttempts; ++t) {
    const int64_t top = std::min<int64_t>(deg_g + 4 + t, kOrderTwoTopPower);
    if (auto c = solve_powers(a, g, 0, static_cast<size_t>(top + 1), budget)) return polynomial_expr(pool, *c, 0, n);
  }
  return failure;
}

}  // namespace quorvane
