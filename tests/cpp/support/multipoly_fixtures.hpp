// MultiPoly builders and an independent evaluator shared by the polynomial tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "core/poly/multipoly.hpp"

namespace quorvane {

inline void PrintTo(const MultiPoly& p, std::ostream* os) { *os << p.debug_string(); }

namespace test {

// The value of p at integer point (one entry per variable), summed term by
// term with GMP alone: an evaluator that shares nothing with FLINT.
inline BigInt eval_at(const MultiPoly& p, const std::vector<BigInt>& point) {
  BigInt sum;
  for (const auto& [key, c] : p.terms()) {
    BigInt term = c;
    for (size_t i = 0; i < key.size(); ++i) {
      BigInt power;
      mpz_pow_ui(power.get_mutable(), point.at(i).get(), key[i]);
      mpz_mul(term.get_mutable(), term.get(), power.get());
    }
    mpz_add(sum.get_mutable(), sum.get(), term.get());
  }
  return sum;
}

inline std::vector<BigInt> random_point(std::mt19937_64& rng, size_t n, int64_t bound = 50) {
  std::uniform_int_distribution<int64_t> v(-bound, bound);
  std::vector<BigInt> out;
  for (size_t i = 0; i < n; ++i) out.emplace_back(v(rng));
  return out;
}

// A polynomial over `vars` with up to `terms` terms, exponents below
// `max_exp` and coefficients in [-bound, bound].
inline MultiPoly random_multipoly(std::mt19937_64& rng, const std::vector<ExprId>& vars, int terms, uint32_t max_exp,
                                  int64_t bound) {
  std::uniform_int_distribution<uint32_t> e(0, max_exp - 1);
  std::uniform_int_distribution<int64_t> c(-bound, bound);
  std::vector<std::pair<ExponentKey, BigInt>> list;
  for (int t = 0; t < terms; ++t) {
    ExponentKey key(vars.size());
    for (auto& k : key) k = e(rng);
    while (!key.empty() && key.back() == 0) key.pop_back();
    list.emplace_back(std::move(key), BigInt(c(rng)));
  }
  return MultiPoly::from_terms(vars, list);
}

}  // namespace test
}  // namespace quorvane
