/*
 * Strips the root 0 from an edge polynomial, then factors the rest over Q.
 */
#include "core/puiseux/edge_factor.hpp"

#include <utility>

#include "core/algebra/factor_q.hpp"

namespace quorvane {

std::vector<EdgeFactor> factor_edge_polynomial(std::span<const BigRat> coeffs, Budget* budget) {
  // The list 0, 0, −2, 0, 1 gives low = 2 and leaves y² − 2.
  size_t low = 0;
  while (low < coeffs.size() && coeffs[low].is_zero()) ++low;
  std::vector<EdgeFactor> out;
  for (MonicFactor& f : monic_factors_over_q(coeffs.subspan(low), budget)) {
    // Read before the move below takes the coefficients away.
    const uint64_t degree = f.coefficients.size() - 1;
    out.push_back(EdgeFactor{std::move(f.coefficients), degree});
  }
  return out;
}

}  // namespace quorvane
