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

// The multiplicity of 1 as a root of the characteristic polynomial
// Σ a[i]·x^(k − i): the number of its derivatives, from the 0th on, that
// vanish at 1. L lowers the degree of a polynomial by that much, so p needs
// the factor n^m.
uint32_t multiplicity_of_one(std::span<const BigRat> a) {
  const size_t k = a.size() - 1;
  uint32_t m = 0;
  for (; m <= k; ++m) {
    // The m-th derivative at 1: Σ a[i]·(k − i)(k − i − 1)…(k − i − m + 1).
    BigRat value;
    for (size_t i = 0; i + m <= k; ++i) {
      BigInt falling(int64_t{1});
      for (uint32_t t = 0; t < m; ++t) falling *= BigInt(static_cast<int64_t>(k - i - t));
      value += a[i] * BigRat(falling);
    }
    if (!value.is_zero()) break;
  }
  return m;
}

// p for the powers sigma .. top, top rising from deg g + sigma, when the
// root 1 of multiplicity sigma makes every system triangular below.
std::optional<ExprId> solve_from_multiplicity(ExprPool& pool, std::span<const BigRat> a, const QPoly& g,
                                              uint32_t sigma, int64_t top_power, ExprId n, Budget* budget) {
  const int64_t deg_g = qpoly_degree(g);
  for (int t = 0; t < kAttempts; ++t) {
    const int64_t top = deg_g + sigma + t;
    if (top > top_power) return std::nullopt;
    const size_t size = static_cast<size_t>(top - sigma + 1);
    if (auto c = solve_powers(a, g, sigma, size, budget)) return polynomial_expr(pool, *c, sigma, n);
  }
  return std::nullopt;
}

}  // namespace

QPoly shifted_power(uint32_t m, int64_t r) {
  return qpoly_compose_linear(monomial(m), BigRat::from_i64(1), BigRat::from_i64(-r));
}

std::variant<ExprId, std::string> particular_solution(ExprPool& pool, std::span<const BigRat> a, const QPoly& g,
                                                      ExprId n, Budget* budget) {
  const int64_t deg_g = qpoly_degree(g);
  const uint32_t sigma = multiplicity_of_one(a);
  if (a.size() == 2) {
    if (auto p = solve_from_multiplicity(pool, a, g, sigma, kOrderOneTopPower, n, budget)) return *p;
    return "particular solution (order 1) failed";
  }
  const std::string failure = "particular solution (order 2) failed";
  if (deg_g > kOrderTwoTopPower) return failure;
  if (sigma > 0) {
    if (auto p = solve_from_multiplicity(pool, a, g, sigma, kOrderTwoTopPower, n, budget)) return *p;
    return failure;
  }
  for (int t = 0; t < kAttempts; ++t) {
    const int64_t top = std::min<int64_t>(deg_g + 4 + t, kOrderTwoTopPower);
    if (auto c = solve_powers(a, g, 0, static_cast<size_t>(top + 1), budget)) return polynomial_expr(pool, *c, 0, n);
  }
  return failure;
}

}  // namespace quorvane
