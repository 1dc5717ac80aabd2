#include "core/integrate/risch/rational_integrate.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/partial_fractions.hpp"
#include "core/algebra/squarefree_factorization.hpp"
#include "core/integrate/integration_error.hpp"
#include "core/integrate/risch/rothstein_trager.hpp"
#include "core/integrate/risch/rothstein_trager_algebraic.hpp"

namespace quorvane {

namespace {

void check_degree(const QPoly& p, const char* what) {
  const int64_t d = qpoly_degree(p);
  if (d > kMaxRationalIntegrandDegree) {
    throw integration_not_implemented(std::string("rational integrand whose ") + what + " has degree " +
                                      std::to_string(d) + ", above the cap of " +
                                      std::to_string(kMaxRationalIntegrandDegree),
                                      kSizeCapRemediation);
  }
}

// Hermite reduction of a/v^m (v squarefree, a reduced modulo v^m): appends
// the terms B·v^(−j), j = m − 1 down to 1, and returns the numerator left
// over v; absent when an inverse modulo v is missing.
std::optional<QPoly> hermite_reduce(ExprPool& pool, QPoly a, const QPoly& v, uint64_t m, ExprId x,
                                    std::vector<ExprId>& terms, Budget* budget) {
  const QPoly dv = qpoly_derivative(v);
  const ExprId v_expr = qpoly_to_expr(pool, v, x);
  for (uint64_t j = m - 1; j >= 1; --j) {
    const BigRat jq(BigInt::from_u64(j));
    // a/v^(j+1) = (B/v^j)′ + a_new/v^j with j·B·v′ ≡ −a modulo v.
    const QPoly w = qpoly_rem(qpoly_scale(dv, jq), v);
    std::optional<QPoly> u = qpoly_inv_mod(w, v, budget);
    if (!u) return std::nullopt;
    const QPoly b = qpoly_rem(qpoly_mul(qpoly_neg(a), *u), v);
    const QPoly step = qpoly_sub(qpoly_mul(qpoly_derivative(b), v), qpoly_scale(qpoly_mul(dv, b), jq));
    a = qpoly_quo(qpoly_sub(a, step), v);
    const ExprId power = pool.pow(v_expr, pool.integer_i64(-static_cast<int64_t>(j)));
    terms.push_back(pool.mul({qpoly_to_expr(pool, b, x), power}));
    // One step is an inverse and products modulo v, long for a large v.
    poll(budget);
  }
  return a;
}

}  // namespace

std::optional<ExprId> rational_integrate(ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  std::optional<QRatFnPair> fraction = expr_to_ratfn(pool, f, x, budget);
  if (!fraction) return std::nullopt;
  QPoly n = qpoly_trim(std::move(fraction->numerator));
  QPoly d = qpoly_trim(std::move(fraction->denominator));
  if (d.empty()) return std::nullopt;
  check_degree(n, "numerator");
  check_degree(d, "denominator");
  BigRat inverse_lead = d.back();
  inverse_lead.invert();
  n = qpoly_scale(n, inverse_lead);
  d = qpoly_scale(d, inverse_lead);
  const QPoly common = qpoly_gcd(n, d, budget);
  n = qpoly_quo(n, common);
  d = qpoly_monic(qpoly_quo(d, common));

  std::vector<ExprId> terms;
  QPolyDivRem split = qpoly_divrem(n, d);
  const QPoly polynomial_part = qpoly_integrate(split.quotient);
  if (!polynomial_part.empty()) terms.push_back(qpoly_to_expr(pool, polynomial_part, x));
  const QPoly r = qpoly_trim(std::move(split.remainder));

  if (!r.empty()) {
    std::optional<std::vector<SquarefreeFactor>> sqf = squarefree_factorization(d, budget);
    if (!sqf) return std::nullopt;
    std::vector<QPoly> powers;
    powers.reserve(sqf->size());
    QPoly p = qpoly_one();
    for (const SquarefreeFactor& s : *sqf) {
      powers.push_back(qpoly_pow(s.factor, static_cast<uint32_t>(s.multiplicity), budget));
      p = qpoly_mul(p, s.factor);
    }
    std::optional<std::vector<QPoly>> numerators = partial_fractions(r, powers, budget);
    if (!numerators) return std::nullopt;
    QPoly l;
    for (size_t i = 0; i < sqf->size(); ++i) {
      const SquarefreeFactor& s = (*sqf)[i];
      QPoly a = qpoly_trim(std::move((*numerators)[i]));
      if (s.multiplicity >= 2) {
        std::optional<QPoly> left = hermite_reduce(pool, std::move(a), s.factor, s.multiplicity, x, terms, budget);
        if (!left) return std::nullopt;
        a = std::move(*left);
      }
      l = qpoly_add(l, qpoly_mul(a, qpoly_quo(p, s.factor)));
    }
    l = qpoly_trim(std::move(l));
    if (!l.empty()) {
      const QPoly g = qpoly_gcd(l, p, budget);
      const QPoly a = qpoly_quo(l, g);
      const QPoly d_log = qpoly_monic(qpoly_quo(p, g));
      if (qpoly_degree(d_log) >= 1) {
        // One factorisation serves both methods.
        const std::vector<QPoly> factors = irreducible_factors(d_log, budget);
        std::optional<std::vector<ExprId>> logs =
            rothstein_trager_rational_over(a, qpoly_derivative(d_log), factors, x, pool, budget);
        if (!logs) logs = rothstein_trager_algebraic_over(a, factors, x, pool, budget);
        if (!logs) return std::nullopt;
        terms.insert(terms.end(), logs->begin(), logs->end());
      }
    }
  }
  if (terms.empty()) return pool.integer_i64(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

}  // namespace quorvane
