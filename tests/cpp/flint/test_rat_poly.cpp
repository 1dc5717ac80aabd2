// Values of rational polynomials at rationals: FLINT's Q[x] owner against
// Horner's rule over Q on random polynomials and points, the zero
// polynomial and points of large height included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/base/bignum.hpp"
#include "core/flint/rat_poly.hpp"

namespace quorvane {
namespace {

BigRat random_rational(std::mt19937_64& rng, int words) {
  BigInt num(int64_t{0}), den(int64_t{1});
  for (int k = 0; k < words; ++k) {
    num = num * BigInt::from_u64(rng()) + BigInt::from_u64(rng());
    den = den * BigInt::from_u64(rng() | 1);
  }
  if (rng() % 2 == 0) num = -num;
  return BigRat(num, den);
}

BigRat horner(const std::vector<BigRat>& coefficients, const BigRat& t) {
  BigRat sum;
  for (size_t i = coefficients.size(); i-- > 0;) sum = sum * t + coefficients[i];
  return sum;
}

TEST(FlintRatPoly, ValuesAtRationalsAreHornersOverQ) {
  std::mt19937_64 rng(8102);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<BigRat> coefficients(rng() % 40);
    for (BigRat& c : coefficients) c = rng() % 5 == 0 ? BigRat() : random_rational(rng, 1 + static_cast<int>(rng() % 4));
    const FlintRatPoly p = FlintRatPoly::from_rationals(coefficients);
    for (const BigRat& t : {BigRat(), BigRat::from_i64(1), BigRat::from_i64(-3), random_rational(rng, 1),
                            random_rational(rng, 8)}) {
      EXPECT_EQ(p.evaluate(t), horner(coefficients, t));
    }
  }
}

}  // namespace
}  // namespace quorvane
