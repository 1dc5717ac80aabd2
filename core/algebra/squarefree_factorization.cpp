#include "core/algebra/squarefree_factorization.hpp"

#include <utility>

namespace quorvane {

std::optional<std::vector<SquarefreeFactor>> squarefree_factorization(const QPoly& p, Budget* budget) {
  const QPoly m = qpoly_monic(p);
  std::vector<SquarefreeFactor> out;
  if (qpoly_degree(m) < 1) return out;
  const QPoly dm = qpoly_derivative(m);
  const QPoly g = qpoly_gcd(m, dm, budget);
  if (qpoly_degree(g) < 1) {
    out.push_back({m, 1});
    return out;
  }
  // c holds the factors of multiplicity i and more, d = c·(the sum of their
  // logarithmic derivatives weighted by the multiplicity beyond i − 1), so
  // gcd(c, d) is the product of the factors of multiplicity exactly i.
  QPoly c = qpoly_quo(m, g);
  QPoly d = qpoly_sub(qpoly_quo(dm, g), qpoly_derivative(c));
  const uint64_t limit = static_cast<uint64_t>(qpoly_degree(m)) + 3;
  for (uint64_t i = 1;; ++i) {
    if (qpoly_degree(c) < 1) return out;
    if (i == limit) return std::nullopt;
    const QPoly a = qpoly_gcd(c, d, budget);
    if (qpoly_degree(a) >= 1) out.push_back({qpoly_monic(a), i});
    c = qpoly_quo(c, a);
    d = qpoly_sub(qpoly_quo(d, a), qpoly_derivative(c));
  }
}

}  // namespace quorvane
