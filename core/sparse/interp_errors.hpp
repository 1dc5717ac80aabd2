// The SparseInterpError values of the interpolation code, with their texts.
#pragma once

#include <cstdint>

#include "core/errors/area_error.hpp"

namespace quorvane {

// "invalid prime {p}: must be a prime ≥ 3".
SparseInterpError invalid_prime_error(uint64_t p);
// "prime {p} is too small for term_bound {T}: need prime > 2·T = {2T}", 2T exact.
SparseInterpError prime_too_small_error(uint64_t p, uint64_t t);
SparseInterpError roots_not_found_error();
SparseInterpError singular_vandermonde_error();
// The exponents found by discrete logarithms are only known modulo p - 1.
SparseInterpError prime_below_degree_error(uint64_t p, uint64_t degree_bound);

}  // namespace quorvane
