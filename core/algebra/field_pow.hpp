// Powers of field elements by repeated squaring, with the size caps.
//
// Contract: a^0 = 1 (0^0 included), 0^n = 0 and (±1)^n = ±1 at once, whatever
// n; otherwise the power is built by squaring. Every product is checked
// against kMaxPowerBits from the operands' size_bits before it is formed, and
// the growth of the squarings predicts the final size early, so an oversized
// power stops with LimitExceeded after little work. A field that knows its
// powers' sizes exactly offers pow(a, n) itself (the rationals do, and refuse
// before any work).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/algebra/field.hpp"
#include "core/algebra/size_caps.hpp"

namespace quorvane {

// Size (bits) from which the growth of the squarings is trusted to predict
// the final size of a power.
inline constexpr double kPowerGrowthProbeBits = 65536.0;

// x^n for n ≥ 1 by squaring. `mul` forms each product (and may refuse it);
// `size` measures a value in bits. Once a square is past
// kPowerGrowthProbeBits, the growth of the last squaring predicts the size
// of x^n: a power that would pass the cap is refused then, after work far
// below the cap, while powers that do not grow (roots of unity) run on.
template <class T, class Mul, class Size>
T power_by_squaring(T base, uint64_t n, Mul&& mul, Size&& size) {
  const double total = static_cast<double>(n);
  double done = 1.0;  // base = x^done
  double previous = size(base);
  std::optional<T> result;
  for (;;) {
    if (n & 1) result = result ? mul(*result, base) : base;
    n >>= 1;
    if (n == 0) return std::move(*result);
    base = mul(base, base);
    done *= 2.0;
    const double now = size(base);
    if (now > kPowerGrowthProbeBits && previous > 0.0 && now > previous) {
      check_result_bits(now * std::pow(total / done, std::log2(now / previous)), "power");
    }
    previous = now;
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
    return power_by_squaring(a, n, checked_mul,
                             [&](const FieldElement<F>& x) { return static_cast<double>(f.size_bits(x)); });
  }
}

}  // namespace quorvane
