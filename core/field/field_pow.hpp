// Powers of field elements by repeated squaring, with the size caps.
//
// Contract: a^0 = 1 (0^0 included), 0^n = 0 and (±1)^n = ±1 at once, whatever
// n; otherwise the power is built by squaring, and every product is checked
// against kMaxPowerBits from the operands' size_bits before it is formed, so an
// oversized power stops with LimitExceeded after at most the work the cap
// allows. A field that knows its powers' sizes exactly offers pow(a, n)
// itself (the rationals do, and refuse before any work).
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/field/field.hpp"
#include "core/field/size_caps.hpp"

namespace quorvane {

// x^n for n ≥ 1 by squaring; `mul` forms each product (and may refuse it).
template <class T, class Mul>
T power_by_squaring(T base, uint64_t n, Mul&& mul) {
  std::optional<T> result;
  for (;;) {
    if (n & 1) result = result ? mul(*result, base) : base;
    n >>= 1;
    if (n == 0) return std::move(*result);
    base = mul(base, base);
  }
}

template <Field F>
FieldElement<F> field_pow(const F& f, const FieldElement<F>& a, uint64_t n) {
  if (n == 0) return f.one();
  if (f.is_zero(a)) return f.zero();
  const FieldElement<F> one = f.one();
  if (f.eq(a, one)) return one;
  if (f.eq(a, f.neg(one))) return (n & 1) ? a : one;
  if constexpr (requires { { f.pow(a, n) } -> std::same_as<FieldElement<F>>; }) {
    return f.pow(a, n);
  } else {
    // A product's size is at most about the sum of its operands' sizes for
    // numbers; polynomial coefficients add a length factor, which the factor 2
    // covers for the squarings that dominate.
    auto checked_mul = [&](const FieldElement<F>& x, const FieldElement<F>& y) {
      check_result_bits(2.0 * (static_cast<double>(f.size_bits(x)) + static_cast<double>(f.size_bits(y))), "power");
      return f.mul(x, y);
    };
    return power_by_squaring(a, n, checked_mul);
  }
}

}  // namespace quorvane
