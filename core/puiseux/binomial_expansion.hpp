// Binomial coefficients and the binomial expansion a·(c + y)^j that every
// substitution of the Puiseux code performs (y → y + c, y → x^s·(c + y),
// x → x + a), written once over any Field of characteristic zero.
//
// Contract: values are exact. An expansion is refused before it is built when
// its estimated storage passes kMaxPowerBits (LimitExceeded, "binomial
// expansion would need about … bits"); so is a binomial coefficient whose
// size passes that cap. Nothing else fails.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/algebra/field.hpp"
#include "core/base/bignum.hpp"

namespace quorvane {

// C(n, k): 0 when k > n, 1 when k = 0.
BigInt binomial(uint32_t n, uint32_t k);

// Estimated bits of the j + 1 terms C(j, k)·c^(j−k)·a: a binomial is below
// 2^j, a power of c takes at most (j − k)·c_bits, and every term pays a
// map entry's overhead besides.
inline double binomial_expansion_bits(uint64_t j, uint64_t c_bits, uint64_t a_bits) {
  constexpr double kEntryOverheadBits = 512.0;
  const double terms = static_cast<double>(j) + 1.0;
  return terms * (static_cast<double>(j) * (1.0 + static_cast<double>(c_bits)) + static_cast<double>(a_bits) +
                  kEntryOverheadBits);
}

// Estimated bits of the table c^0, …, c^top.
inline double power_table_bits(uint64_t top, uint64_t c_bits) {
  const double t = static_cast<double>(top);
  return t * (t + 1.0) / 2.0 * static_cast<double>(c_bits);
}

// Refuses an expansion whose estimate passes kMaxPowerBits.
void check_binomial_expansion_bits(double estimated_bits);

// n · x for an integer n, in a field of characteristic zero whose elements are
// rationals or coordinate vectors over such a field (an extension's elements
// stay reduced when every coordinate is scaled).
template <Field F>
FieldElement<F> scale_by_integer(const F& field, FieldElement<F> x, const BigInt& n) {
  if (n == 1) return x;
  if constexpr (std::same_as<FieldElement<F>, BigRat>) {
    x *= n;
    return x;
  } else {
    for (auto& coordinate : x) coordinate = scale_by_integer(field.base(), std::move(coordinate), n);
    return x;
  }
}

// c^0, c^1, …, c^top.
template <Field F>
std::vector<FieldElement<F>> power_table(const F& field, const FieldElement<F>& c, uint64_t top) {
  std::vector<FieldElement<F>> powers;
  powers.reserve(top + 1);
  powers.push_back(field.one());
  for (uint64_t i = 1; i <= top; ++i) powers.push_back(field.mul(powers.back(), c));
  return powers;
}

// Calls emit(k, C(j, k)·c^(j−k)·a) for k = 0 … j, skipping zero terms;
// powers holds c^0 … c^j at least, and c_is_zero says whether c = 0 (then
// only the term k = j remains, whatever j).
template <Field F, class Emit>
void for_each_binomial_term(const F& field, uint32_t j, const FieldElement<F>& a,
                            const std::vector<FieldElement<F>>& powers, bool c_is_zero, Emit&& emit) {
  if (field.is_zero(a)) return;
  if (c_is_zero) {
    emit(j, a);
    return;
  }
  BigInt coefficient(int64_t{1});  // C(j, k)
  for (uint32_t k = 0;; ++k) {
    emit(k, scale_by_integer(field, field.mul(powers[j - k], a), coefficient));
    if (k == j) break;
    // C(j, k + 1) = C(j, k)·(j − k)/(k + 1), exactly.
    coefficient *= BigInt(static_cast<int64_t>(j - k));
    coefficient = BigInt::divexact(coefficient, BigInt(static_cast<int64_t>(k) + 1));
  }
}

}  // namespace quorvane
