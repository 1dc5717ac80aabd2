// The nearest double to a rational: the one conversion of an exact value to
// a double that rounds only once.
//
// Contract: ties to even, one rounding on the double's own grid, subnormals
// included (rounding to 53 bits first would round twice there); beyond the
// range an infinity of the sign. Pure: the thread's MPFR exponent range is
// narrowed for the call and restored.
#pragma once

#include "core/base/bignum.hpp"

namespace quorvane {

double nearest_double(const BigRat& value);

}  // namespace quorvane
