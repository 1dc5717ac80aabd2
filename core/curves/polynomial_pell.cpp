#include "core/curves/polynomial_pell.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/algebra/expr_exact.hpp"

namespace quorvane {

namespace {

uint64_t coefficient_bits(const BigRat& c) { return uint64_t(c.numerator_bits()) + uint64_t(c.denominator_bits()); }

// The largest coefficient size and the total size (in 64-bit words) of the
// polynomials of one step.
struct StepSize {
  uint64_t largest_bits = 0;
  uint64_t words = 0;
};
StepSize step_size(std::initializer_list<const QPoly*> polys) {
  StepSize s;
  for (const QPoly* p : polys) {
    for (const BigRat& c : *p) {
      const uint64_t bits = coefficient_bits(c);
      s.largest_bits = std::max(s.largest_bits, bits);
      s.words += bits / 64 + 1;
    }
  }
  return s;
}

}  // namespace

std::optional<QPoly> polynomial_sqrt_part(const QPoly& poly) {
  const QPoly p = qpoly_trim(poly);
  if (p.empty() || (p.size() - 1) % 2 != 0) return std::nullopt;
  const std::optional<BigRat> lead = exact_rational_sqrt(p.back());
  if (!lead) return std::nullopt;
  const size_t h = (p.size() - 1) / 2;
  QPoly a(h + 1);
  a[h] = *lead;
  const BigRat twice_lead = BigRat(BigInt(int64_t(2))) * *lead;
  // Top down: the coefficient of x^(h+k) in P − a^2 fixes a_k, the terms of
  // a^2 there being 2·a_h·a_k plus products of the a_i already known.
  for (size_t k = h; k-- > 0;) {
    BigRat known;
    for (size_t i = k + 1; i < h; ++i) known += a[i] * a[h + k - i];
    a[k] = (p[h + k] - known) / twice_lead;
  }
  return qpoly_trim(std::move(a));
}

PellOutcome solve_polynomial_pell(const QPoly& poly, const PellLimits& limits, Budget* budget) {
  using Stop = PellOutcome::Stop;
  const QPoly p = qpoly_trim(poly);
  if (p.size() < 3) return {};
  const std::optional<QPoly> root = polynomial_sqrt_part(p);
  if (!root) return {};
  const QPoly& a0 = *root;
  // sqrt(P) = a0 + ε with deg ε < 0, so the polynomial part of
  // (r + sqrt(P))/s is the quotient of r + a0 by s.
  const uint64_t bits_cap = limits.max_coefficient_bits + 8 * step_size({&p}).largest_bits;
  QPoly r, s = qpoly_one();
  QPoly p_prev = qpoly_one(), p_prev2;  // p_(k−1), p_(k−2)
  QPoly q_prev, q_prev2 = qpoly_one();  // q_(k−1), q_(k−2)
  for (uint32_t k = 0; k < limits.max_partial_quotients; ++k) {
    const QPoly a = qpoly_quo(qpoly_add(r, a0), s);
    QPoly p_k = qpoly_add(qpoly_mul(a, p_prev), p_prev2);
    QPoly q_k = qpoly_add(qpoly_mul(a, q_prev), q_prev2);
    QPoly r_next = qpoly_sub(qpoly_mul(a, s), r);
    const QPolyDivRem d = qpoly_divrem(qpoly_sub(p, qpoly_mul(r_next, r_next)), s);
    // s_k divides P − r_(k+1)^2 for every k; P − a0^2 = 0 (P a square)
    // leaves no next quotient.
    const QPoly s_next = qpoly_trim(d.quotient);
    if (!qpoly_is_zero(d.remainder) || s_next.empty()) return {};
    const StepSize size = step_size({&p_k, &q_k, &r_next, &s_next});
    charge(budget, size.words);
    if (size.largest_bits > bits_cap) return {Stop::CoefficientCap, {}};
    if (s_next.size() == 1) {
      // p_k^2 − P·q_k^2 = (−1)^(k+1)·s_(k+1).
      BigRat c = k % 2 == 0 ? -s_next[0] : s_next[0];
      const QPoly check = qpoly_trim(qpoly_sub(qpoly_mul(p_k, p_k), qpoly_mul(p, qpoly_mul(q_k, q_k))));
      if (!(check.size() == 1 && check[0] == c)) return {};
      return {Stop::Solved, {qpoly_trim(std::move(p_k)), qpoly_trim(std::move(q_k)), std::move(c), k + 1}};
    }
    p_prev2 = std::exchange(p_prev, std::move(p_k));
    q_prev2 = std::exchange(q_prev, std::move(q_k));
    r = qpoly_trim(std::move(r_next));
    s = s_next;
  }
  return {Stop::QuotientCap, {}};
}

}  // namespace quorvane
