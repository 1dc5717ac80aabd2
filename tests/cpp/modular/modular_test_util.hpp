// Builders and references shared by the modular-tool tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/modular/crt.hpp"
#include "core/modular/reduce.hpp"
#include "tests/cpp/support/error_text.hpp"

namespace quorvane::test {

using IntegerTerms = std::vector<std::pair<ExponentKey, BigInt>>;

inline MultiPoly mpoly(std::vector<ExprId> vars, std::initializer_list<std::pair<ExponentKey, int64_t>> list) {
  IntegerTerms terms;
  for (const auto& [key, c] : list) terms.emplace_back(key, BigInt(c));
  return MultiPoly::from_terms(std::move(vars), terms);
}

inline MultiPolyFp fp(std::vector<ExprId> vars, uint64_t p, std::initializer_list<std::pair<ExponentKey, uint64_t>> list) {
  MultiPolyFp out{std::move(vars), p, {}};
  for (const auto& [key, c] : list) out.terms.emplace(key, c);
  return out;
}

inline std::string modular_error(const std::function<void()>& call) { return error_text<ModularError>(call); }

// A uniform random integer in [0, bound) for a positive bound.
inline BigInt random_below(std::mt19937_64& rng, const BigInt& bound) {
  BigInt value;
  const BigInt limb_base = BigInt::pow(BigInt(2), 64);
  for (size_t i = 0; i <= bound.limbs().size(); ++i) value = value * limb_base + BigInt::from_u64(rng());
  return value.reduce_mod(bound);
}

// A random sparse polynomial over `vars`: `count` terms with exponents below
// 6 and nonzero coefficients of up to `bits` bits, either sign.
inline MultiPoly random_poly(std::mt19937_64& rng, const std::vector<ExprId>& vars, size_t count, unsigned bits) {
  std::map<ExponentKey, BigInt> map;
  const BigInt bound = BigInt::pow(BigInt(2), bits);
  for (size_t t = 0; t < count; ++t) {
    ExponentKey key(vars.size());
    for (auto& e : key) e = static_cast<uint32_t>(rng() % 6);
    while (!key.empty() && key.back() == 0) key.pop_back();
    BigInt c = random_below(rng, bound);
    if (c.is_zero()) c = BigInt(1);
    if (rng() % 2) c.negate();
    map[key] = std::move(c);
  }
  return MultiPoly::from_terms(vars, IntegerTerms(map.begin(), map.end()));
}

}  // namespace quorvane::test
