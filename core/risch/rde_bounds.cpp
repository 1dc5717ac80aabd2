#include "core/risch/rde_bounds.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/algebra/factor_q.hpp"
#include "core/risch/rde_caps.hpp"

namespace quorvane {

namespace {

// n, or INT64_MAX when it is larger (the caps refuse both alike).
int64_t saturated(const BigInt& n) { return n.fits_i64() ? n.to_i64() : INT64_MAX; }

// The product of the factors of p that occur exactly once (p monic).
QPoly simple_part(const QPoly& p, Budget* budget) {
  const QPoly repeated = qpoly_gcd(p, qpoly_derivative(p), budget);  // Π q^(m−1)
  const QPoly kernel = qpoly_quo(p, repeated);                       // Π q
  return qpoly_quo(kernel, qpoly_gcd(kernel, repeated, budget));
}

}  // namespace

QPoly integer_residue_denominator(const QPoly& fn, const QPoly& fd, Budget* budget) {
  QPoly out = qpoly_one();
  if (qpoly_degree(fd) < 1 || qpoly_is_zero(fn)) return out;
  const QPoly simple = simple_part(fd, budget);
  if (qpoly_degree(simple) < 1) return out;
  // fd = simple·rest with the two coprime, so at a root α of `simple` the
  // residue is fn(α) / (simple′(α)·rest(α)) = ρ(α), ρ = fn·(simple′·rest)⁻¹
  // modulo simple. At the roots of an irreducible factor p, ρ(α) is rational
  // exactly when ρ mod p is a constant (α has degree deg p).
  const QPoly rest = qpoly_quo(fd, simple);
  const std::optional<QPoly> inverse = qpoly_inv_mod(qpoly_mul(qpoly_derivative(simple), rest), simple, budget);
  if (!inverse) return out;  // not reached: simple′·rest is prime to simple
  const QPoly rho = qpoly_rem(qpoly_mul(fn, *inverse), simple);
  std::vector<MonicFactor> factors;
  if (qpoly_degree(simple) == 1) {
    factors.push_back(MonicFactor{simple, 1});
  } else {
    factors = monic_factors_over_q(simple, budget);
  }
  int64_t degree = 0;
  for (const MonicFactor& p : factors) {
    const QPoly residue = qpoly_rem(rho, p.coefficients);
    if (qpoly_degree(residue) != 0 || !residue[0].is_integer() || residue[0].sign() <= 0) continue;
    const int64_t n = saturated(residue[0].numerator());
    // n·deg p more poles of y to allow for: refused past the degree cap.
    const int64_t p_degree = qpoly_degree(p.coefficients);
    degree = n > (kMaxRdeDegree - degree) / p_degree ? INT64_MAX : degree + n * p_degree;
    check_rde_degree(degree);
    out = qpoly_mul(out, qpoly_pow(p.coefficients, static_cast<uint32_t>(n), budget));
  }
  return out;
}

int64_t rde_degree_bound(std::optional<int64_t> f_degree, int64_t g_degree, const BigRat& x_times_f_limit) {
  if (f_degree && *f_degree >= 0) return g_degree - *f_degree;
  int64_t bound = std::max<int64_t>(g_degree + 1, 0);
  if (!f_degree || *f_degree != -1) return bound;
  bound = g_degree + 1;
  if (!x_times_f_limit.is_integer()) return bound;
  // δ = −λ where the leading terms of y′ and f·y cancel.
  const BigInt cancelling = (-x_times_f_limit).numerator();
  if (cancelling.sign() <= 0 && !cancelling.fits_i64()) return bound;  // far below deg g + 1
  const int64_t delta = saturated(cancelling);
  check_rde_degree(delta);
  return std::max(bound, delta);
}

}  // namespace quorvane
