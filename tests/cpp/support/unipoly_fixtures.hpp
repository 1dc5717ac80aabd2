// Small UniPoly builders shared by the polynomial tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "core/poly/unipoly.hpp"

namespace quorvane {

inline void PrintTo(const UniPoly& p, std::ostream* os) { *os << p.debug_string(); }

namespace test {

// An arbitrary variable id: UniPoly arithmetic never reads the pool.
constexpr ExprId kX = 3;
constexpr ExprId kY = 4;

inline UniPoly poly(std::vector<int64_t> c, ExprId var = kX) { return UniPoly(FlintPoly::from_i64_coeffs(c), var); }

// A polynomial of exactly this degree with coefficients in [-bound, bound].
inline UniPoly random_poly(std::mt19937_64& rng, int degree, int64_t bound) {
  std::uniform_int_distribution<int64_t> coeff(-bound, bound);
  std::vector<int64_t> c(static_cast<size_t>(degree) + 1);
  for (auto& v : c) v = coeff(rng);
  if (c.back() == 0) c.back() = 1;
  return poly(c);
}

}  // namespace test
}  // namespace quorvane
