/*
 * Estimates how large a result would be from a few figures about its operands, and throws when the
 * estimate passes a cap. The estimates are formed in 128-bit integers or doubles, so huge inputs
 * give a huge estimate instead of a wrapped small one. A value equal to its cap passes. The checks
 * keep no state and build nothing, so a caller must run them before it starts the work they guard.
 */
#include "core/algebra/size_caps.hpp"

#include <string>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"

namespace quorvane {

void refuse_past_size_cap(std::string message) {
  SizeCapRefusal e(ConversionErrorKind::ExponentTooLarge, std::move(message));
  e.set_remediation("the result would pass the size cap the message names; lower the exponent, the degree or the "
                    "size of the input");
  throw e;
}

void check_dense_degree(uint64_t degree) {
  if (degree > kMaxDenseDegree) {
    refuse_past_size_cap("polynomial degree " + std::to_string(degree) + " exceeds the dense degree cap (" +
                         std::to_string(kMaxDenseDegree) + ")");
  }
}

void check_power_size(uint64_t base_degree, uint64_t base_terms, double log2_norm1, uint64_t n) {
  // A zero base or a zero exponent gives a constant result, whatever the other figures say.
  if (base_terms == 0 || n == 0) return;
  // Both factors are below 2^32, so the product cannot wrap.
  unsigned __int128 degree = static_cast<unsigned __int128>(base_degree) * n;
  if (degree > kMaxDenseDegree) {
    // The degree is narrowed for the message only when it fits 64 bits, as std::to_string takes no
    // 128-bit integer.
    std::string shown = degree > UINT64_MAX ? std::string("above 2^64") : std::to_string(static_cast<uint64_t>(degree));
    refuse_past_size_cap("power of degree " + shown + " exceeds the dense degree cap (" +
                         std::to_string(kMaxDenseDegree) + ")");
  }
  double terms = base_terms == 1 ? 1.0 : static_cast<double>(degree) + 1.0;
  // The 1-norm of a product is at most the product of the 1-norms, so n·log2_norm1 bounds the bits
  // of a coefficient; the added 1 charges something even for a norm of 1. (x + 1)^1000000 has norm
  // 2, so 1000001 terms of 1000001 bits make about 10^12, far above 2^30.
  double bits_per_coeff = static_cast<double>(n) * log2_norm1 + 1.0;
  double total = terms * bits_per_coeff;
  if (total > static_cast<double>(kMaxPowerBits)) {
    refuse_past_size_cap("power would need about " + bits_estimate_text(total) +
                         " bits of coefficients, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

// 2^20 terms with log2_coeff 1023 come to exactly 2^30 bits and pass; one more term is refused.
void check_product_size(uint64_t terms, double log2_coeff) {
  double total = static_cast<double>(terms) * (log2_coeff + 1.0);
  if (total > static_cast<double>(kMaxPowerBits)) {
    refuse_past_size_cap("product would need about " + bits_estimate_text(total) +
                         " bits of coefficients, above the cap of " + std::to_string(kMaxPowerBits) + " bits");
  }
}

void check_factor_size(const char* op, uint64_t degree, uint64_t coefficient_bits, const char* what) {
  // Converting before adding keeps the sums from wrapping near 2^64. With 1-bit coefficients,
  // degree 32766 gives 32767·32768 and passes, while 32767 gives 32768·32769, just above 2^30.
  const double d = static_cast<double>(degree);
  const double total = (d + 1.0) * (d + static_cast<double>(coefficient_bits) + 1.0);
  if (total > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(op) + ": degree " + std::to_string(degree) + " with " +
                        std::to_string(coefficient_bits) + "-bit coefficients would need about " +
                        bits_estimate_text(total) + " bits of " + what + ", above the cap of " +
                        std::to_string(kMaxPowerBits) + " bits");
  }
}

std::string bits_estimate_text(double bits) {
  // The threshold lies a little under 2^64 (about 1.845e19), so the cast stays in range; values
  // between the two are already written as 2^64.
  return bits < 1.8e19 ? std::to_string(static_cast<uint64_t>(bits)) : std::string("2^64");
}

void check_exponent(uint64_t exponent) {
  if (exponent > kMaxExponent) {
    throw ConversionError(ConversionErrorKind::ExponentTooLarge,
                          "exponent " + std::to_string(exponent) +
                              " exceeds the largest unsigned 32-bit value (4294967295)");
  }
}

uint64_t monomial_count_bound(const uint64_t* degrees, size_t n, uint64_t total) {
  constexpr unsigned __int128 kSaturated = UINT64_MAX;
  unsigned __int128 box = 1;
  // The box is at most 2^64 − 1 before each step and the factor at most 2^64, so 128 bits hold the
  // product. Stopping early is sound because further factors never shrink it.
  for (size_t i = 0; i < n && box <= kSaturated; ++i) box *= static_cast<unsigned __int128>(degrees[i]) + 1;
  // C(total + n, n), built as a running product of exact binomials.
  unsigned __int128 simplex = 1;
  for (size_t i = 1; i <= n && simplex <= kSaturated; ++i) {
    // Multiplying before dividing keeps the division exact: after step i the value is C(total + i,
    // i). Degrees {2, 2} with total 2 give a box of 9 and a simplex of 3, then 3·4/2 = 6, so the
    // bound is 6.
    simplex = simplex * (static_cast<unsigned __int128>(total) + i) / i;
  }
  unsigned __int128 bound = box < simplex ? box : simplex;
  return bound > kSaturated ? UINT64_MAX : static_cast<uint64_t>(bound);
}


void check_field_poly_degree(uint64_t degree) {
  if (degree > kMaxFieldPolyDegree) {
    throw LimitExceeded("polynomial degree " + std::to_string(degree) + " exceeds the dense degree cap (" +
                        std::to_string(kMaxFieldPolyDegree) + ")");
  }
}

void check_result_bits(double estimated_bits, const char* what) {
  // The cap is a power of two and exact as a double, so the comparison adds no rounding of its
  // own.
  if (estimated_bits > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(what) + " would need about " + bits_estimate_text(estimated_bits) +
                        " bits, above the cap of " +
                        std::to_string(kMaxPowerBits) + " bits");
  }
}

}  // namespace quorvane
