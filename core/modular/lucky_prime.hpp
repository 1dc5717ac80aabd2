// The choice of a prime for the next modular image.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

// The smallest prime p <= 1,000,000 that is not in `used` and does not divide
// `avoid` (0 imposes no constraint). When none qualifies the call ends with
// the ContractViolation "select_lucky_prime: no suitable prime found below
// 1_000_000". A budget, when given, is charged a unit per candidate.
uint64_t select_lucky_prime(const BigInt& avoid, const std::vector<uint64_t>& used, Budget* budget = nullptr);

}  // namespace quorvane
