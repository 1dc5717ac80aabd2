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

// atan and asin of c·x with c of many limbs, to a length past the argument's:
// FLINT's kernels read the argument to the series' length, so a short one is
// handed over padded (under ASan, an unpadded one is a read past its block).
// Against the closed forms: atan(c·x) = Σ (−1)^k c^(2k+1) x^(2k+1)/(2k+1) and
// asin(c·x) = Σ C(2k, k)/(4^k (2k + 1)) c^(2k+1) x^(2k+1).
TEST(FlintRatPoly, AtanAndAsinOfAShortArgumentWithWideCoefficients) {
  const BigRat c(BigInt::pow(BigInt(10), 40) + BigInt(7));
  const FlintRatPoly a = FlintRatPoly::from_rationals(std::vector<BigRat>{BigRat(), c});
  constexpr int64_t kLength = 8;  // through x^7, an odd series's last term
  const std::vector<BigRat> atan = FlintRatPoly::function_series(FunctionSeries::Atan, a, kLength).to_rationals();
  const std::vector<BigRat> asin = FlintRatPoly::function_series(FunctionSeries::Asin, a, kLength).to_rationals();
  ASSERT_EQ(atan.size(), size_t(kLength));
  ASSERT_EQ(asin.size(), size_t(kLength));
  BigRat central = BigRat::from_i64(1);  // C(2k, k)/4^k
  for (int64_t k = 0; 2 * k + 1 < kLength; ++k) {
    const BigRat power = BigRat::pow(c, static_cast<uint64_t>(2 * k + 1)) / BigRat::from_i64(2 * k + 1);
    EXPECT_EQ(atan[2 * k + 1], k % 2 == 0 ? power : -power) << k;
    EXPECT_EQ(asin[2 * k + 1], central * power) << k;
    EXPECT_TRUE(atan[2 * k].is_zero() && asin[2 * k].is_zero()) << k;
    central = central * BigRat::from_i64(2 * k + 1) / BigRat::from_i64(2 * k + 2);
  }
  EXPECT_TRUE(FlintRatPoly::function_series(FunctionSeries::Atan, FlintRatPoly(), kLength).is_zero());
  EXPECT_TRUE(FlintRatPoly::function_series(FunctionSeries::Asin, FlintRatPoly(), 1).is_zero());
}

}  // namespace
}  // namespace quorvane
