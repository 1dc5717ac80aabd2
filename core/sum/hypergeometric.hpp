// The term ratio t(k+1)/t(k) of a hypergeometric term, read from the term's
// nodes as the pool stores them (nothing is simplified first).
//
// Contract:
// - k is recognised by id. Numbers and other symbols have ratio 1; a sum is
//   a polynomial p in k with rational coefficients (ratio p(k+1)/p(k)); a
//   product multiplies its factors' ratios in stored order; a power needs an
//   Integer exponent in the signed 32-bit range (judged before the base) and
//   raises the base's ratio by squaring (a zero exponent gives 1 without
//   looking at the base); gamma(a·k + b) with an integer slope a ≥ 0 and a
//   rational b gives Π_{i<a} (a·k + b + i).
// - Every refusal is SumError::NotHypergeometric whose message is
//   "sum: not hypergeometric: " followed by the reason: "unsupported
//   expression shape", "expected polynomial in k: {conversion error}",
//   "non-integer exponent", "exponent too large", "unsupported hypergeometric
//   factor `{name}`", "gamma argument must be polynomial in k: {conversion
//   error}", "gamma argument must be linear in k", "gamma slope", "gamma
//   linear argument with negative slope not supported", or "negative power of
//   a vanishing factor" (a factor that is the zero polynomial raised to a
//   negative power). The first failure in operand order is the one reported.
// - Caps: a power or a Gamma slope whose ratio would pass kMaxRatFnKDegree
//   (ratfn_k.hpp) is refused with LimitExceeded before it is built.
// - The walk is the kernel's (iterative, each distinct node once); the
//   budget, when given, is charged per node and by the polynomial work.
#pragma once

#include <cstdint>

#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"
#include "core/sum/ratfn_k.hpp"

namespace quorvane {

RatFnK hypergeometric_ratio(const ExprPool& pool, ExprId term, ExprId k, Budget* budget = nullptr);

// Γ(a(k+1) + b)/Γ(a·k + b) as a RatFnK; a < 0 is refused (SumError).
RatFnK gamma_linear_ratio(int64_t slope, const BigRat& offset);

// SumError::NotHypergeometric with "sum: not hypergeometric: {reason}".
[[noreturn]] void throw_not_hypergeometric(const std::string& reason);

}  // namespace quorvane
