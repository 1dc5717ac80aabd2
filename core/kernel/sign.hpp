// The signs an expression can take, judged from its symbols' domains.
//
// Contract: reads the pool, never interns. possible_signs(id) is a set of
// kSignNegative, kSignZero and kSignPositive, with kSignUnknown added where
// the value may be non-real or is not judged (a complex symbol, a call other
// than exp, a Float, a predicate). Numbers have their exact sign; sums,
// products, exp and powers with Integer or Rational exponents combine their
// operands' sets, so the answer is a superset of the signs the expression
// takes. The walk is iterative and reads every distinct node once.
#pragma once

#include <cstdint>

#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint8_t kSignNegative = 1, kSignZero = 2, kSignPositive = 4, kSignUnknown = 8;
inline constexpr uint8_t kSignAnyReal = kSignNegative | kSignZero | kSignPositive;

uint8_t possible_signs(const ExprPool& pool, ExprId id);

}  // namespace quorvane
