/*
 * Writes a fraction as a sum of logarithms by working modulo one irreducible factor of the
 * denominator at a time. A residue that is a nonzero constant puts its factor into the group for
 * that value, and each group becomes one logarithm; the first residue of another kind abandons the
 * whole attempt. The helpers for residues, factors and terms are shared with the algebraic method.
 */
#include "core/integrate/risch/rothstein_trager.hpp"

#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

std::optional<QPoly> residue_modulo(const QPoly& a, const QPoly& dp, const QPoly& f, Budget* budget) {
  // Fails when f also divides dp, as a repeated factor of d would. For a = 1, dp = 2x and f = x −
  // 1, dp reduces to 2 and the residue is 1/2.
  std::optional<QPoly> inverse = qpoly_inv_mod(qpoly_rem(dp, f), f, budget);
  if (!inverse) return std::nullopt;
  return qpoly_rem(qpoly_mul(qpoly_rem(a, f), *inverse), f);
}

std::vector<QPoly> irreducible_factors(const QPoly& p, Budget* budget) {
  std::vector<QPoly> out;
  for (MonicFactor& f : monic_factors_over_q(p, budget)) {
    for (uint32_t i = 1; i < f.multiplicity; ++i) out.push_back(f.coefficients);
    out.push_back(std::move(f.coefficients));
  }
  return out;
}

ExprId scaled_term(ExprPool& pool, const BigRat& c, ExprId e) {
  if (c.is_one()) return e;
  return pool.mul({rational_to_expr(pool, c), e});
}

ExprId log_of(ExprPool& pool, const QPoly& g, ExprId x) {
  return pool.func(FunctionHead::Log, {qpoly_to_expr(pool, g, x)});
}

std::optional<std::vector<ExprId>> rothstein_trager_rational_over(const QPoly& a, const QPoly& dp,
                                                                  const std::vector<QPoly>& factors, ExprId x,
                                                                  ExprPool& pool, Budget* budget) {
  // The distinct residues in the order met, each with the product of its
  // factors.
  std::vector<std::pair<BigRat, QPoly>> groups;
  for (const QPoly& f : factors) {
    std::optional<QPoly> rho = residue_modulo(a, dp, f, budget);
    // A residue that still contains x is not rational: a = 1 over x² + 1 gives −x/2.
    if (!rho || qpoly_degree(*rho) >= 1) return std::nullopt;
    const BigRat c = qpoly_coeff(*rho, 0);
    // A zero residue: a and d share the factor, against the guarantees.
    if (c.is_zero()) return std::nullopt;
    // A linear search rather than a sorted map keeps the groups in order of first appearance.
    auto it = groups.begin();
    while (it != groups.end() && it->first != c) ++it;
    if (it == groups.end()) {
      groups.emplace_back(c, f);
    } else {
      it->second = qpoly_mul(it->second, f);
    }
  }
  // No factors means no answer, so that an empty list is not taken for an integral of zero.
  if (groups.empty()) return std::nullopt;
  std::vector<ExprId> terms;
  terms.reserve(groups.size());
  for (const auto& [c, g] : groups) terms.push_back(scaled_term(pool, c, log_of(pool, g, x)));
  return terms;
}

std::optional<std::vector<ExprId>> rothstein_trager_rational(const QPoly& a, const QPoly& d, const QPoly& dp,
                                                             ExprId x, ExprPool& pool, Budget* budget) {
  if (qpoly_degree(d) < 1) return std::nullopt;
  return rothstein_trager_rational_over(a, dp, irreducible_factors(d, budget), x, pool, budget);
}

}  // namespace quorvane
