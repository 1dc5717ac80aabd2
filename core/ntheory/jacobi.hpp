// The Jacobi symbol of decimal-text integers.
#pragma once

#include <string_view>

namespace quorvane {

// (a | n): -1, 0 or 1. Checks, in order: a and n parse; n >= 0 ("expected a
// non-negative integer"), n != 0 ("expected a positive integer"), n odd and
// above 1 (Domain "Jacobi denominator must be odd and greater than 1"). a may
// be any integer, negative included.
int jacobi(std::string_view a, std::string_view n);

}  // namespace quorvane
