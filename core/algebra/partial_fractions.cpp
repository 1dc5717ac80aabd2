#include "core/algebra/partial_fractions.hpp"

#include <utility>

namespace quorvane {

std::optional<std::vector<QPoly>> partial_fractions(const QPoly& a, const std::vector<QPoly>& factors,
                                                    Budget* budget) {
  const size_t n = factors.size();
  if (n == 0) return std::nullopt;
  if (n == 1) return std::vector<QPoly>{qpoly_rem(a, factors[0])};
  // A/D = Q + R/D with D = ∏F_j, and R/D = Σ R_i/F_i where R_i is R times
  // the inverse of D/F_i modulo F_i. D/F_i is reduced modulo F_i factor by
  // factor, so every product stays below 2·deg F_i: the work is bounded by
  // deg D times the number of factors, where dividing by the products of
  // the other factors makes coefficients and degrees grow with every step.
  QPoly d = qpoly_one();
  for (const QPoly& f : factors) d = qpoly_mul(d, f);
  QPolyDivRem split = qpoly_divrem(qpoly_trim(a), d);
  std::vector<QPoly> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const QPoly& fi = factors[i];
    if (qpoly_degree(fi) < 1) {
      // Zero modulo a nonzero constant; a zero F_i is the division's contract.
      out.push_back(qpoly_rem(split.remainder, fi));
      continue;
    }
    QPoly cofactor = qpoly_one();
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      cofactor = qpoly_rem(qpoly_mul(cofactor, qpoly_rem(factors[j], fi)), fi);
      charge(budget);
    }
    // Not invertible: F_i shares a root with another factor.
    std::optional<QPoly> inverse = qpoly_inv_mod(cofactor, fi, budget);
    if (!inverse) return std::nullopt;
    out.push_back(qpoly_rem(qpoly_mul(qpoly_rem(split.remainder, fi), *inverse), fi));
  }
  // The polynomial part joins the last numerator: Q + R_(n−1)/F_(n−1) =
  // (Q·F_(n−1) + R_(n−1))/F_(n−1).
  out.back() = qpoly_add(out.back(), qpoly_mul(split.quotient, factors.back()));
  return out;
}

}  // namespace quorvane
