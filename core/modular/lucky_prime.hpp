// The choice of a prime for the next modular image.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// The smallest prime p <= 1,000,000 that is not in `used` and does not divide
// `avoid` (0 imposes no constraint); absent when none qualifies (every prime
// up to the bound used or dividing `avoid`: a caller's input, not a broken
// invariant). A budget, when given, is charged a unit per candidate.
inline constexpr const char* kNoLuckyPrimeMessage = "select_lucky_prime: no suitable prime found below 1_000_000";
std::optional<uint64_t> select_lucky_prime(const BigInt& avoid, const std::vector<uint64_t>& used, Budget* budget = nullptr);

}  // namespace quorvane
