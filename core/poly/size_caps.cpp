/*
 * Refuses polynomial work by its estimated size, throwing a ConversionError of kind
 * ExponentTooLarge. The functions share no state and simply return when the size is accepted.
 * Degrees are compared with kMaxDenseDegree and coefficient storage with kMaxPowerBits; a value
 * equal to its cap passes.
 */
#include "core/poly/size_caps.hpp"

#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane {

void check_dense_degree(uint64_t degree) {
  if (degree > kMaxDenseDegree) {
    throw ConversionError(ConversionErrorKind::ExponentTooLarge,
                          "polynomial degree " + std::to_string(degree) + " exceeds the dense degree cap (" +
                              std::to_string(kMaxDenseDegree) + ")");
  }
}

void check_power_size(uint64_t base_degree, uint64_t base_terms, double log2_norm1, uint64_t n) {
  // The power is then 0 or 1, with nothing to size.
  if (base_terms == 0 || n == 0) return;
  // Both factors are below 2^32, so the product cannot wrap.
  unsigned __int128 degree = static_cast<unsigned __int128>(base_degree) * n;
  if (degree > kMaxDenseDegree) {
    std::string shown = degree > UINT64_MAX ? std::string("above 2^64") : std::to_string(static_cast<uint64_t>(degree));
    throw ConversionError(ConversionErrorKind::ExponentTooLarge,
                          "power of degree " + shown + " exceeds the dense degree cap (" +
                              std::to_string(kMaxDenseDegree) + ")");
  }
  // A single term stays single, as (3x^5)^4 = 81x^20; otherwise each coefficient up to the degree
  // is counted, zeros included.
  double terms = base_terms == 1 ? 1.0 : static_cast<double>(degree) + 1.0;
  // No coefficient of the power exceeds the base's sum of absolute coefficients raised to n. For
  // (x+1)^10, log2_norm1 is 1, giving 11 bits for each of 11 terms, 121 in all.
  double bits_per_coeff = static_cast<double>(n) * log2_norm1 + 1.0;
  double total = terms * bits_per_coeff;
  if (total > static_cast<double>(kMaxPowerBits)) {
    throw ConversionError(ConversionErrorKind::ExponentTooLarge,
                          "power would need about " + std::to_string(static_cast<uint64_t>(total)) +
                              " bits of coefficients, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

void check_product_size(uint64_t terms, double log2_coeff) {
  // 1000 terms with log2_coeff 63 count as 64000 bits.
  double total = static_cast<double>(terms) * (log2_coeff + 1.0);
  if (total > static_cast<double>(kMaxPowerBits)) {
    throw ConversionError(ConversionErrorKind::ExponentTooLarge,
                          "product would need about " + std::to_string(static_cast<uint64_t>(total)) +
                              " bits of coefficients, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

}  // namespace quorvane
