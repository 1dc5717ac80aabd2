// Rational reconstruction: the small fraction behind a residue.
#pragma once

#include <optional>
#include <utility>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// For m >= 2 and N = floor(sqrt(floor(m / 2))): the fraction (a, b) in lowest
// terms with a/b = n (mod m), |a| <= N and 0 < b <= N (b invertible modulo m),
// found by the extended Euclidean algorithm; such a fraction is unique.
// Absent when m <= 1 or when no such fraction exists. n = 0 (mod m) gives
// (0, 1). A budget, when given, is charged a unit per Euclidean step.
std::optional<std::pair<BigInt, BigInt>> rational_reconstruction(const BigInt& n, const BigInt& m,
                                                                 Budget* budget = nullptr);

}  // namespace quorvane
