// Pollard-Brent rho for integers below 2^126, in 128-bit Montgomery
// arithmetic: the quick way to split off factors of up to about a dozen
// digits before FLINT's sieve, which has a fixed cost of tens of milliseconds
// on FLINT 2.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/ntheory/montgomery128.hpp"

namespace quorvane {

// Numbers below this bound are served (odd, composite, not a perfect power).
inline constexpr u128 kRhoLimit = u128{1} << 126;

// A factor d of n with 1 < d < n, or absent when none turned up within
// `max_steps` iterations of x -> x^2 + c (several constants c are tried, each
// from a fixed start, so the result is a function of the arguments). n must be
// odd, composite and below kRhoLimit; a prime n or a prime power with a single
// prime may exhaust the steps. A Budget, when given, is charged a unit per step.
std::optional<u128> pollard_rho(u128 n, uint64_t max_steps, Budget* budget = nullptr);

}  // namespace quorvane
