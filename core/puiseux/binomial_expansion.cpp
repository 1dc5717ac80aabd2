/*
 * Sizes a binomial or an expansion against the shared cap before it is built.
 */
#include "core/puiseux/binomial_expansion.hpp"

#include <algorithm>

#include "core/algebra/size_caps.hpp"

namespace quorvane {

BigInt binomial(uint32_t n, uint32_t k) {
  if (k > n) return BigInt();
  // By C(n, k) = C(n, n − k) the smaller index bounds tighter: C(100, 98) is estimated with m = 2,
  // about 14.2 bits.
  const double m = static_cast<double>(std::min(k, n - k));
  if (m > 0.0) {
    // log2 C(n, m) ≤ m·log2(e·n/m).
    check_result_bits(m * std::log2(2.718281828459045 * static_cast<double>(n) / m), "binomial coefficient");
  }
  return BigInt::binomial(n, k);
}

void check_binomial_expansion_bits(double estimated_bits) { check_result_bits(estimated_bits, "binomial expansion"); }

}  // namespace quorvane
