#include "core/field/size_caps.hpp"

#include <string>

#include "core/kernel/contract.hpp"

namespace quorvane {

void check_field_poly_degree(uint64_t degree) {
  if (degree > kMaxFieldPolyDegree) {
    throw LimitExceeded("polynomial degree " + std::to_string(degree) + " exceeds the dense degree cap (" +
                        std::to_string(kMaxFieldPolyDegree) + ")");
  }
}

void check_result_bits(double estimated_bits, const char* what) {
  if (estimated_bits > static_cast<double>(kMaxPowerBits)) {
    throw LimitExceeded(std::string(what) + " would need about " + bits_estimate_text(estimated_bits) +
                        " bits, above the cap of " +
                        std::to_string(kMaxPowerBits) + " bits");
  }
}

}  // namespace quorvane
