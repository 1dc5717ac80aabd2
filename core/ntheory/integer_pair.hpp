// A pair of integers: a point (x, y) of a Diophantine equation, or the
// number x + y·ω of a quadratic ring (ω = √D, ω = i).
#pragma once

#include "core/base/bignum.hpp"

namespace quorvane {

struct IntegerPair {
  BigInt x, y;
  friend bool operator==(const IntegerPair&, const IntegerPair&) = default;
};

}  // namespace quorvane
