// The field of rational numbers, Q, as a Field, and its dense polynomials
// (QPoly: arbitrary-precision rationals, lowest degree first).
//
// Contract: elements are canonical GMP rationals (BigRat). inv(0) is absent;
// from_i64 is exact for every 64-bit n, −2^63 included. Powers are refused
// before any work when their exact size exceeds kMaxPowerBits (LimitExceeded).
// Products, divisions and gcds of large polynomials go to FLINT (fmpq_poly),
// which returns exactly what the generic algorithms return; small ones stay
// in the generic code, where converting would cost more than the work.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/dense_poly.hpp"
#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

using QPoly = std::vector<BigRat>;

struct RationalField {
  using Element = BigRat;

  bool eq(const BigRat& a, const BigRat& b) const { return a == b; }
  BigRat add(const BigRat& a, const BigRat& b) const { return a + b; }
  std::optional<BigRat> inv(const BigRat& a) const {
    if (a.is_zero()) return std::nullopt;
    BigRat r = a;
    r.invert();
    return r;
  }
  BigRat mul(const BigRat& a, const BigRat& b) const { return a * b; }
  BigRat neg(const BigRat& a) const { return -a; }
  BigRat one() const { return BigRat::from_i64(1); }
  BigRat sub(const BigRat& a, const BigRat& b) const { return a - b; }
  BigRat zero() const { return BigRat(); }
  bool is_zero(const BigRat& a) const { return a.is_zero(); }
  BigRat from_i64(int64_t n) const { return BigRat::from_i64(n); }
  uint64_t size_bits(const BigRat& a) const { return a.numerator_bits() + a.denominator_bits(); }

  void add_to(BigRat& r, const BigRat& a) const { r += a; }
  void sub_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    r.sub_product(a, b, scratch);
  }
  void add_product(BigRat& r, const BigRat& a, const BigRat& b, BigRat& scratch) const {
    r.add_product(a, b, scratch);
  }

  // a^n for |a| ≠ 0, 1 (field_pow settles those first).
  BigRat pow(const BigRat& a, uint64_t n) const;

  std::optional<QPoly> poly_mul_kernel(const QPoly& a, const QPoly& b) const;
  std::optional<PolyDivRem<RationalField>> poly_divrem_kernel(const QPoly& a, const QPoly& b) const;
  std::optional<QPoly> poly_gcd_kernel(const QPoly& a, const QPoly& b) const;
  std::optional<PolyXgcd<RationalField>> poly_xgcd_kernel(const QPoly& a, const QPoly& b) const;
};

static_assert(Field<RationalField>);

// The operand lengths from which the rationals' polynomial operations go to
// FLINT. bench/cpp/bench_field.cpp (BM_Mul_, BM_DivRem_, BM_Gcd_) finds FLINT
// ahead, conversions included, from two coefficients on (products 5x at four
// coefficients, gcds 2x at two); a constant factor or divisor is a scaling,
// which the generic code does without converting.
inline constexpr size_t kFlintMulLength = 2;
inline constexpr size_t kFlintDivisionLength = 2;
inline constexpr size_t kFlintGcdLength = 2;

// b^q for a positive rational b and a rational q whose denominator is at
// most 64, when that power is rational (4^(1/2) is 2, (8/27)^(-2/3) is 9/4);
// absent otherwise. The size caps of powers apply (LimitExceeded).
std::optional<BigRat> exact_rational_power(const BigRat& b, const BigRat& q);

}  // namespace quorvane
