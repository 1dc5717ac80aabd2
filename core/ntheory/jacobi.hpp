// The Jacobi symbol of integers of any size.
#pragma once

#include "core/base/bignum.hpp"

namespace quorvane {

// (a | n): -1, 0 or 1. Checks, in order: n >= 0 ("expected a non-negative
// integer"), n != 0 ("expected a positive integer"), n odd and above 1 (Domain
// "Jacobi denominator must be odd and greater than 1"). a may be any integer,
// negative included.
int jacobi(const BigInt& a, const BigInt& n);

}  // namespace quorvane
