// Rationals and dense Q[x] polynomials from small integers, for the tables of
// the algebraic-integration tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/algebra/qpoly.hpp"

namespace quorvane::testing {

inline BigRat q(int64_t a, int64_t b = 1) { return BigRat(BigInt(a), BigInt(b)); }

// Coefficients lowest degree first.
inline QPoly poly(std::initializer_list<int64_t> c) {
  QPoly out;
  for (int64_t v : c) out.push_back(q(v));
  return out;
}

}  // namespace quorvane::testing
