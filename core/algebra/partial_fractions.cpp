#include "core/algebra/partial_fractions.hpp"

#include <utility>

namespace quorvane {

std::optional<std::vector<QPoly>> partial_fractions(const QPoly& a, const std::vector<QPoly>& factors,
                                                    Budget* budget) {
  const size_t n = factors.size();
  if (n == 0) return std::nullopt;
  if (n == 1) return std::vector<QPoly>{qpoly_rem(a, factors[0])};
  // The products of the later factors, F_(i+1)·…·F_(n−1), from the back.
  std::vector<QPoly> later(n);
  later[n - 1] = qpoly_one();
  for (size_t i = n - 1; i-- > 0;) later[i] = qpoly_mul(later[i + 1], factors[i + 1]);
  std::vector<QPoly> out;
  out.reserve(n);
  QPoly rest = qpoly_trim(a);
  for (size_t i = 0; i + 1 < n; ++i) {
    // rest / (F_i·P_i) = A_i/F_i + rest'/P_i with t·P_i ≡ 1 modulo F_i.
    const QPolyXgcd e = qpoly_xgcd(factors[i], later[i], budget);
    if (qpoly_degree(e.g) != 0) return std::nullopt;
    QPoly ai = qpoly_rem(qpoly_mul(rest, e.t), factors[i]);
    rest = qpoly_quo(qpoly_sub(rest, qpoly_mul(ai, later[i])), factors[i]);
    out.push_back(std::move(ai));
  }
  out.push_back(std::move(rest));
  return out;
}

}  // namespace quorvane
