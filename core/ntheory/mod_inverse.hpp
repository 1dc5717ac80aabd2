// The inverse of an integer modulo m, by GMP's extended gcd.
#pragma once

#include <optional>

#include "core/base/bignum.hpp"

namespace quorvane {

// Absent when m <= 0 or gcd(a, m) != 1; otherwise the inverse in [0, m)
// (0 when m = 1). a may be any integer.
std::optional<BigInt> mod_inverse(const BigInt& a, const BigInt& m);

}  // namespace quorvane
