/*
 * Splits a basis into branches by factoring one of its elements over the integers. The first
 * element free of every variable but 0 becomes a dense list of rationals, then an integer
 * polynomial for FLINT to factor. Each factor returns as a monic GbPoly, is raised to its
 * multiplicity and joins its own copy of the basis.
 */
#include "core/ideal/univariate_model.hpp"

#include "core/algebra/factor_q.hpp"
#include "core/flint/integer.hpp"
#include "core/ideal/ideal_error.hpp"

namespace quorvane {

bool is_univariate_in(const GbPoly& p, size_t i) {
  if (p.is_zero()) return false;
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    for (size_t j = 0; j < e.size(); ++j) {
      if (j != i && e[j] != 0) return false;
    }
  }
  return true;
}

std::vector<BigRat> univariate_coefficients(const GbPoly& p, size_t i) {
  uint32_t d = p.degree_in(i);
  std::vector<BigRat> c(static_cast<size_t>(d) + 1);
  for (size_t k = 0; k < p.term_count(); ++k) {
    ExponentView e = p.exponents(k);
    // Indexed by exponent, so gaps stay zero: 3x^2 + 5 gives [5, 0, 3]. An exponent vector too
    // short to hold entry i counts as degree 0.
    c[i < e.size() ? e[i] : 0] += p.coefficient(k);
  }
  return c;
}

GbPoly gbpoly_from_univariate(const FlintPoly& f, size_t n, size_t i) {
  std::vector<uint32_t> exps;
  std::vector<BigRat> coeffs;
  int64_t d = f.degree();
  BigInt lc = integer_from_fmpz(f.leading_coeff());
  for (int64_t k = 0; k <= d; ++k) {
    BigInt c = integer_from_fmpz(f.coeff(static_cast<uint64_t>(k)));
    if (c.is_zero()) continue;
    std::vector<uint32_t> e(n, 0);
    e[i] = static_cast<uint32_t>(k);
    exps.insert(exps.end(), e.begin(), e.end());
    // Dividing by lc makes the result monic: 2T^2 - 3 becomes x_i^2 - 3/2.
    coeffs.emplace_back(c, lc);
  }
  return GbPoly::from_terms(n, std::move(exps), std::move(coeffs));
}

std::optional<std::vector<std::vector<GbPoly>>> factor_univariate_gbpoly(const std::vector<GbPoly>& B, size_t n) {
  const GbPoly* g = nullptr;
  for (const GbPoly& b : B) {
    if (b.n_vars() > 0 && is_univariate_in(b, 0)) {
      g = &b;
      break;
    }
  }
  if (g == nullptr) return std::nullopt;
  if (n == 0 || g->n_vars() != n) throw IdealError::factorization_failed("internal: expected univariate in var 0");
  std::optional<FlintPoly> P = to_flint_integer_poly(univariate_coefficients(*g, 0));
  if (!P) throw IdealError::factorization_failed("could not build integer model");
  std::optional<FlintPoly::Factored> F = factor_integer_poly(*P);
  if (!F) throw IdealError::factorization_failed("FLINT factor_over_z");
  // Counts distinct factors, so a lone power such as (x - 1)^3 gives no split.
  if (F->factors.size() < 2) return std::nullopt;
  std::vector<std::vector<GbPoly>> out;
  for (const auto& [f, e] : F->factors) {
    GbPoly factor = gbpoly_from_univariate(f, n, 0);
    GbPoly power = GbPoly::constant(BigRat(BigInt(1)), n);
    // Keeping the full power preserves multiplicities: (x - 1)^2(x + 2) yields branches with (x -
    // 1)^2 and x + 2, coprime, so their ideals intersect in the ideal of B.
    for (uint32_t k = 0; k < e; ++k) power = GbPoly::mul(power, factor);
    std::vector<GbPoly> list = B;
    list.push_back(std::move(power));
    out.push_back(std::move(list));
  }
  return out;
}

}  // namespace quorvane
