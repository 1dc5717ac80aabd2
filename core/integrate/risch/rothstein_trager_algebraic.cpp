#include "core/integrate/risch/rothstein_trager_algebraic.hpp"

#include <string>
#include <utility>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/partial_fractions.hpp"
#include "core/flint/rat_mat.hpp"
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

// The minimal polynomial over Q of an element of Q[x]/(f).
QPoly minimal_polynomial(const QPoly& element, const QPoly& f) {
  const NumberField field(f);
  return FlintRatMat::from_square_rows(field.mul_matrix(element)).minpoly().to_rationals();
}

// When the residue ρ generates Q[x]/(f) (its minimal polynomial has f's
// degree), the gcd over K = Q[α]/(minpoly ρ) of f and a − α·f′ is linear:
// x − θ(α) with θ(ρ) ≡ x modulo f. θ comes from one linear system over Q;
// Euclid over K would reach the same monic gcd through coefficients that
// grow beyond reach (tens of seconds from degree 20, without a poll).
std::optional<QPoly> x_in_powers_of(const QPoly& rho, const QPoly& f, Budget* budget) {
  const size_t d = static_cast<size_t>(qpoly_degree(f));
  // Column i holds ρ^i modulo f; the right-hand side is x.
  std::vector<std::vector<BigRat>> m(d, std::vector<BigRat>(d + 1));
  QPoly power = qpoly_one();
  for (size_t i = 0; i < d; ++i) {
    for (size_t j = 0; j < d; ++j) m[j][i] = qpoly_coeff(power, static_cast<int64_t>(j));
    power = qpoly_rem(qpoly_mul(power, rho), f);
    charge(budget, d);
  }
  m[1][d] = BigRat::from_i64(1);
  for (size_t col = 0; col < d; ++col) {
    size_t pivot = col;
    while (pivot < d && m[pivot][col].is_zero()) ++pivot;
    if (pivot == d) return std::nullopt;
    std::swap(m[pivot], m[col]);
    BigRat inv = m[col][col];
    inv.invert();
    for (size_t k = col; k <= d; ++k) m[col][k] *= inv;
    for (size_t row = 0; row < d; ++row) {
      if (row == col || m[row][col].is_zero()) continue;
      const BigRat factor = m[row][col];
      for (size_t k = col; k <= d; ++k) m[row][k] -= factor * m[col][k];
    }
    charge(budget, d * d);
  }
  QPoly theta(d);
  for (size_t i = 0; i < d; ++i) theta[i] = m[i][d];
  return qpoly_trim(std::move(theta));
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
  const QPoly r = minimal_polynomial(*rho, f);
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
  if (qpoly_degree(r) == qpoly_degree(f)) {
    std::optional<QPoly> theta = x_in_powers_of(*rho, f, budget);
    if (!theta) return false;
    g = NfPoly{k.reduce(qpoly_neg(*theta)), k.from_base(BigRat::from_i64(1))};
  } else {
    g = nf_poly_gcd(k, fk, h, budget);
  }
  if (!g || nf_poly_degree(k, *g) < 1) return false;
  const ExprId alpha = pool.symbol(kRootSymbolName, Domain::Complex);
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
