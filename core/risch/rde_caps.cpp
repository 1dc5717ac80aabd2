/*
 * Guards that refuse an oversized Risch problem with LimitExceeded and otherwise return without
 * effect, so they belong ahead of the work whose size they bound.
 */
#include "core/risch/rde_caps.hpp"

#include <string>

#include "core/base/contract.hpp"

namespace quorvane {

void check_rde_degree(int64_t degree) {
  // Strictly greater: 1024 passes and 1025 throws. A negative degree, which marks a zero
  // polynomial, passes as well.
  if (degree > kMaxRdeDegree) {
    throw LimitExceeded("Risch equation: degree " + std::to_string(degree) + " exceeds the cap (" +
                        std::to_string(kMaxRdeDegree) + ")");
  }
}

void check_rde_unknowns(int64_t unknowns) {
  if (unknowns > kMaxRdeUnknowns) {
    throw LimitExceeded("Risch equation: " + std::to_string(unknowns) + " unknown coefficients exceed the cap (" +
                        std::to_string(kMaxRdeUnknowns) + ")");
  }
}

void check_tower_rde_degree(int64_t degree) {
  if (degree > kMaxTowerRdeDegree) {
    throw LimitExceeded("Risch equation in a tower: degree " + std::to_string(degree) + " exceeds the cap (" +
                        std::to_string(kMaxTowerRdeDegree) + ")");
  }
}

}  // namespace quorvane
