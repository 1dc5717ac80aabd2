// A lattice basis as the lattice routines take and return it.
//
// Rows are basis vectors of arbitrary-precision integers; every routine of
// core/lattice/ checks that they are equally long before it does arithmetic.
#pragma once

#include <vector>

#include "core/base/bignum.hpp"

namespace quorvane {

using LatticeRow = std::vector<BigInt>;
using LatticeBasis = std::vector<LatticeRow>;

}  // namespace quorvane
