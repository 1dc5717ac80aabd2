#include "core/integrate/risch/rothstein_trager_algebraic.hpp"

#include <string>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/linear_solve.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/partial_fractions.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/rothstein_trager.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// ∫ a/F for a monic quadratic F.
void quadratic_terms(ExprPool& pool, const QPoly& a, const QPoly& f, ExprId x, std::vector<ExprId>& terms) {
  const BigRat p = qpoly_coeff(f, 1);
  const BigRat q = qpoly_coeff(f, 0);
  const BigRat a1 = qpoly_coeff(a, 1);
  const BigRat a0 = qpoly_coeff(a, 0);
  const BigRat two = BigRat::from_i64(2);
  if (!a1.is_zero()) terms.push_back(scaled_term(pool, a1 / two, log_of(pool, f, x)));
  const BigRat k = two * a0 - a1 * p;
  if (k.is_zero()) return;
  const BigRat delta = p * p - BigRat::from_i64(4) * q;
  const ExprId minus_one = pool.integer_i64(-1);
  const ExprId g = pool.add({pool.mul({pool.integer_i64(2), x}), rational_to_expr(pool, p)});
  if (delta.sign() < 0) {
    const ExprId s = pool.func(FunctionHead::Sqrt, {rational_to_expr(pool, -delta)});
    const ExprId t = pool.pow(s, minus_one);
    const ExprId atan = pool.func(FunctionHead::Atan, {pool.mul({g, t})});
    terms.push_back(pool.mul({pool.mul({rational_to_expr(pool, k), t}), atan}));
    return;
  }
  const ExprId s = pool.func(FunctionHead::Sqrt, {rational_to_expr(pool, delta)});
  const ExprId t = pool.pow(s, minus_one);
  const ExprId u = pool.add({g, pool.mul({minus_one, s})});
  const ExprId w = pool.add({g, s});
  const ExprId logs = pool.add({pool.func(FunctionHead::Log, {u}),
                                pool.mul({minus_one, pool.func(FunctionHead::Log, {w})})});
  terms.push_back(pool.mul({pool.mul({rational_to_expr(pool, k / two), t}), logs}));
}

// ρ^0, …, ρ^d modulo f, d = deg f; each product grows the coefficients, so
// each step is polled.
std::vector<QPoly> powers_modulo(const QPoly& rho, const QPoly& f, Budget* budget) {
  const size_t d = static_cast<size_t>(qpoly_degree(f));
  std::vector<QPoly> powers{qpoly_one()};
  for (size_t i = 1; i <= d; ++i) {
    poll(budget);
    powers.push_back(qpoly_rem(qpoly_mul(powers.back(), rho), f));
  }
  return powers;
}

// The minimal polynomial r of ρ in Q[x]/(f) and, when r has f's degree d
// (ρ generates Q[x]/(f)), θ with θ(ρ) ≡ x modulo f.
struct ResidueGenerator {
  QPoly minimal;
  std::optional<QPoly> x_in_powers;
};

// c with Σ c_i·powers[i] = target over i < k (coefficients of x^0 … x^(d−1)),
// by the algebra layer's solver; absent when there is none.
std::optional<std::vector<BigRat>> combination_of_powers(const std::vector<QPoly>& powers, size_t k,
                                                         const QPoly& target, size_t d, Budget* budget) {
  std::vector<std::vector<BigRat>> rows(d, std::vector<BigRat>(k));
  std::vector<BigRat> rhs(d);
  for (size_t j = 0; j < d; ++j) {
    for (size_t i = 0; i < k; ++i) rows[j][i] = qpoly_coeff(powers[i], static_cast<int64_t>(j));
    rhs[j] = qpoly_coeff(target, static_cast<int64_t>(j));
  }
  return solve_linear_system(RationalField{}, std::move(rows), std::move(rhs), k, budget);
}

// The degree of r divides d, and r is z^k minus the combination of the lower
// powers that gives ρ^k for the first such k. The usual case, k = d, is one
// elimination of [ρ^0 … ρ^(d−1) | ρ^d | x], which also gives θ (when ρ
// generates, the gcd over K = Q[α]/(r) of f and a − α·f′ is x − θ(α); Euclid
// over K would reach it through coefficients that grow beyond reach). All of
// it runs on the algebra layer's budgeted elimination: FLINT's minimal
// polynomial on these coefficients runs for seconds without a poll.
ResidueGenerator residue_generator(const std::vector<QPoly>& powers, size_t d, Budget* budget) {
  const RationalField q;
  std::vector<std::vector<BigRat>> rows(d, std::vector<BigRat>(d + 2));
  for (size_t j = 0; j < d; ++j) {
    for (size_t i = 0; i <= d; ++i) rows[j][i] = qpoly_coeff(powers[i], static_cast<int64_t>(j));
  }
  rows[1][d + 1] = BigRat::from_i64(1);
  const RowReduction red = gauss_jordan(FieldRows<RationalField>{q}, rows, budget);
  if (red.pivot_columns.size() >= d && red.pivot_columns[d - 1] == d - 1) {
    ResidueGenerator out{QPoly(d + 1), QPoly(d)};
    for (size_t i = 0; i < d; ++i) {
      out.minimal[i] = -rows[i][d];
      (*out.x_in_powers)[i] = rows[i][d + 1];
    }
    out.minimal[d] = BigRat::from_i64(1);
    out.x_in_powers = qpoly_trim(std::move(*out.x_in_powers));
    return out;
  }
  for (size_t k = 1; k < d; ++k) {
    if (d % k != 0) continue;
    std::optional<std::vector<BigRat>> c = combination_of_powers(powers, k, powers[k], d, budget);
    if (!c) continue;
    QPoly r(k + 1);
    for (size_t i = 0; i < k; ++i) r[i] = -(*c)[i];
    r[k] = BigRat::from_i64(1);
    return {std::move(r), std::nullopt};
  }
  return {};
}

// G as a polynomial in x whose coefficients are expressions in alpha.
std::optional<ExprId> nf_poly_to_expr(ExprPool& pool, const NfPoly& g, ExprId alpha, ExprId x) {
  std::vector<ExprId> summands;
  for (size_t n = 0; n < g.size(); ++n) {
    if (qpoly_is_zero(g[n])) continue;
    const ExprId e = qpoly_to_expr(pool, g[n], alpha);
    if (n == 0) {
      summands.push_back(e);
    } else if (n == 1) {
      summands.push_back(pool.mul({e, x}));
    } else {
      summands.push_back(pool.mul({e, pool.pow(x, pool.integer_i64(static_cast<int64_t>(n)))}));
    }
  }
  if (summands.empty()) return std::nullopt;
  if (summands.size() == 1) return summands[0];
  return pool.add(std::move(summands));
}

// ∫ a/F for a monic irreducible F of degree 3 or more; false: no answer.
bool general_terms(ExprPool& pool, const QPoly& a, const QPoly& f, ExprId x, std::vector<ExprId>& terms,
                   Budget* budget) {
  const QPoly fp = qpoly_derivative(f);
  std::optional<QPoly> rho = residue_modulo(a, fp, f, budget);
  if (!rho) return false;
  // A constant residue needs no number field, whatever the degree.
  if (qpoly_degree(*rho) >= 1 && qpoly_degree(f) > kMaxRootSumFactorDegree) {
    throw integration_not_implemented("rational integrand whose denominator has an irreducible factor of degree " +
                                      std::to_string(qpoly_degree(f)) + ", above the cap of " +
                                      std::to_string(kMaxRootSumFactorDegree) + " for a sum over its roots",
                                      kSizeCapRemediation);
  }
  const size_t d = static_cast<size_t>(qpoly_degree(f));
  ResidueGenerator generator = residue_generator(powers_modulo(*rho, f, budget), d, budget);
  const QPoly& r = generator.minimal;
  if (qpoly_degree(r) < 1) return false;
  if (qpoly_degree(r) == 1) {
    const BigRat c = -qpoly_coeff(r, 0);
    const QPoly g = qpoly_monic(qpoly_gcd(qpoly_sub(a, qpoly_scale(fp, c)), f, budget));
    if (qpoly_degree(g) >= 1) terms.push_back(scaled_term(pool, c, log_of(pool, g, x)));
    return true;
  }
  const NumberField k(r);
  // H = a − α·F′ and F over K.
  const size_t n = std::max(a.size(), fp.size());
  NfPoly h(n);
  for (size_t i = 0; i < n; ++i) h[i] = k.reduce(QPoly{qpoly_coeff(a, static_cast<int64_t>(i)),
                                                         -qpoly_coeff(fp, static_cast<int64_t>(i))});
  NfPoly fk;
  fk.reserve(f.size());
  for (const BigRat& c : f) fk.push_back(k.from_base(c));
  std::optional<NfPoly> g;
  if (generator.x_in_powers) {
    g = NfPoly{k.reduce(qpoly_neg(*generator.x_in_powers)), k.from_base(BigRat::from_i64(1))};
  } else {
    g = nf_poly_gcd(k, fk, h, budget);
  }
  if (!g || nf_poly_degree(k, *g) < 1) return false;
  const ExprId alpha = pool.fresh_symbol(kRootSymbolName, Domain::Complex);
  std::optional<ExprId> g_expr = nf_poly_to_expr(pool, *g, alpha, x);
  if (!g_expr) return false;
  const ExprId body = pool.mul({alpha, pool.func(FunctionHead::Log, {*g_expr})});
  terms.push_back(pool.root_sum(qpoly_to_expr(pool, r, alpha), alpha, body));
  return true;
}

}  // namespace

std::optional<std::vector<ExprId>> rothstein_trager_algebraic_over(const QPoly& a,
                                                                   const std::vector<QPoly>& factors, ExprId x,
                                                                   ExprPool& pool, Budget* budget) {
  if (factors.empty()) return std::nullopt;
  std::optional<std::vector<QPoly>> numerators = partial_fractions(a, factors, budget);
  if (!numerators) return std::nullopt;
  std::vector<ExprId> terms;
  for (size_t i = 0; i < factors.size(); ++i) {
    const QPoly ai = qpoly_trim((*numerators)[i]);
    if (ai.empty()) continue;
    const QPoly& f = factors[i];
    poll(budget);
    switch (qpoly_degree(f)) {
      case 1:
        terms.push_back(scaled_term(pool, qpoly_coeff(ai, 0), log_of(pool, f, x)));
        break;
      case 2:
        quadratic_terms(pool, ai, f, x, terms);
        break;
      default:
        if (!general_terms(pool, ai, f, x, terms, budget)) return std::nullopt;
    }
  }
  return terms;
}

std::optional<std::vector<ExprId>> rothstein_trager_algebraic(const QPoly& a, const QPoly& d, ExprId x,
                                                              ExprPool& pool, Budget* budget) {
  return rothstein_trager_algebraic_over(a, irreducible_factors(d, budget), x, pool, budget);
}

}  // namespace quorvane
