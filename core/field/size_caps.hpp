// Size caps of the exact fields: powers and products whose size a small input
// controls (x^(2^32 − 1), 3^(10^18), a product squared level by level in a
// shared expression) are refused before they are built.
//
// A refusal is LimitExceeded with a fixed message naming the estimate and the
// cap. The caps are those of the integer polynomials (core/poly/size_caps.hpp)
// in memory terms: 128 MiB of coefficient storage.
#pragma once

#include <cstdint>

#include "core/poly/size_caps.hpp"

namespace quorvane {

// Largest degree of a dense polynomial over a field that a user exponent or a
// product may make: 2^22 coefficients, 128 MiB of rational slots.
inline constexpr uint64_t kMaxFieldPolyDegree = uint64_t(1) << 22;

// Refuses a degree above kMaxFieldPolyDegree:
// "polynomial degree {degree} exceeds the dense degree cap (4194304)".
void check_field_poly_degree(uint64_t degree);

// Refuses a power or product whose estimated size exceeds kMaxPowerBits:
// "{what} would need about {bits} bits, above the cap of 1073741824 bits".
// `what` is "power" or "product".
void check_result_bits(double estimated_bits, const char* what);

}  // namespace quorvane
