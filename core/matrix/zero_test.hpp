// The zero test of the symbolic paths when a value is about to divide: the
// default simplifier leaves some zeros standing (sqrt(2)^2 − 2, a float sum
// that cancels), and dividing by one fills a result with 0^-1.
//
// Contract: vanishes_numerically encloses the expression in ball arithmetic
// at kZeroTestPrec bits, its symbols bound to fixed generic rationals (two
// sample points when it has symbols, one when it is constant); it is true
// when every enclosure holds zero, false when one excludes it or cannot be
// formed (an unsupported function, a domain violation), and always false for
// an expression with a non-commutative symbol. A value that small at
// the samples is taken for zero: a true nonzero would have to be below about
// 2^-240 at each of them. Reads the pool only; no recursion on depth.
#pragma once

#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr unsigned kZeroTestPrec = 256;

bool vanishes_numerically(ExprId id, const ExprPool& pool);

// The structural zero (Integer or Rational 0) or a numerical one.
bool is_zero_value(ExprId id, const ExprPool& pool);

}  // namespace quorvane
