// The shared double rules: powers by squaring and reciprocals where those
// are what pow gives, and the conversions of numbers.
#include "core/numeric_eval/value_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/base/bignum.hpp"

namespace quorvane {
namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Squares and reciprocals are the correctly rounded values (MPFR's, rounded
// once to 53 bits), within a unit in the last place of the C library's pow,
// and equal to pow's at zeros, infinities, NaN and the range's ends.
TEST(ValueRules, PowerShortcutsAreCorrectlyRounded) {
  const double inf = std::numeric_limits<double>::infinity();
  // Read at run time, so the compiler does not turn pow(x, 2.0) into x * x.
  volatile double two = 2.0, minus_one = -1.0, half = 0.5;
  const std::vector<double> specials = {0.0, -0.0, 1.0, -1.0, inf, -inf, std::nan(""), 1e308, -1e308, 1e-320,
                                        -1e-320, std::numeric_limits<double>::min()};
  for (double x : specials) {
    EXPECT_TRUE(same(power(x, 2.0), std::pow(x, two))) << x;
    EXPECT_TRUE(same(power(x, -1.0), std::pow(x, minus_one))) << x;
  }
  std::mt19937_64 rng(271828);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x) || x == 0.0) continue;
    BigFloat exact(x, 53);
    BigFloat square(53), reciprocal(53);
    mpfr_sqr(square.get_mutable(), exact.get(), MPFR_RNDN);
    mpfr_ui_div(reciprocal.get_mutable(), 1, exact.get(), MPFR_RNDN);
    // MPFR's wide exponent: results outside the double range round on
    // conversion, as the hardware does once.
    if (std::fabs(x) > 1e150 || std::fabs(x) < 1e-150) continue;
    EXPECT_TRUE(same(power(x, 2.0), square.to_double())) << x;
    EXPECT_TRUE(same(power(x, -1.0), reciprocal.to_double())) << x;
    const double p = power(x, 2.0);
    EXPECT_LE(std::fabs(p - std::pow(x, two)), std::nextafter(p, inf) - p) << x;
  }
  // Other exponents are the C library's pow.
  for (double x : {0.3, 2.5, -4.0}) EXPECT_TRUE(same(power(x, 0.5), std::pow(x, half))) << x;
}

TEST(ValueRules, Numbers) {
  EXPECT_EQ(integer_to_double(*BigInt::from_string("9007199254740995")), 9007199254740996.0);  // a tie, to even
  EXPECT_EQ(integer_to_double(*BigInt::from_string("9007199254740997")), 9007199254740996.0);
  EXPECT_EQ(integer_to_double(*BigInt::from_string("-36028797018963971")), -36028797018963972.0);
  EXPECT_EQ(integer_to_double(*BigInt::from_string("-1" + std::string(400, '0'))), -INFINITY);
  EXPECT_EQ(rational_to_double(BigRat(BigInt(1), BigInt(3))), 1.0 / 3.0);
  const BigInt big = *BigInt::from_string("1" + std::string(400, '0'));
  BigInt big1 = big;
  big1 += BigInt(1);
  EXPECT_EQ(rational_to_double(BigRat(big, big1)), 1.0);
  EXPECT_EQ(rational_to_double(BigRat(BigInt(-7), big)), -0.0);
  EXPECT_TRUE(std::signbit(rational_to_double(BigRat(BigInt(-7), big))));
  EXPECT_FALSE(number_node_value(ExprNode(SymbolNode{"x"})).has_value());
}

// A quotient of parts beyond the double range that lands among the
// subnormals is rounded once, on their grid: rounding first to 53 bits would
// land these just above a halfway point on it, which then rounds to even.
TEST(ValueRules, SubnormalQuotientsRoundOnce) {
  BigInt den(1);
  den.mul_2exp(1200);
  struct Case {
    BigInt num;
    double expected;
  };
  BigInt midpoint_plus(1);  // (2^40 + 1)·2^-1075 + 2^-1200
  midpoint_plus.mul_2exp(40);
  midpoint_plus += BigInt(1);
  midpoint_plus.mul_2exp(125);
  midpoint_plus += BigInt(1);
  BigInt least_plus(1);  // 2^-1075 + 2^-1200
  least_plus.mul_2exp(125);
  least_plus += BigInt(1);
  BigInt least(1);  // 2^-1075 exactly: halfway, to even (zero)
  least.mul_2exp(125);
  const double min_sub = std::numeric_limits<double>::denorm_min();
  const std::vector<Case> t = {
      {midpoint_plus, std::ldexp(double((uint64_t(1) << 39) + 1), -1074)},
      {least_plus, min_sub},
      {least, 0.0},
  };
  for (const Case& c : t) {
    EXPECT_TRUE(same(rational_to_double(BigRat(c.num, den)), c.expected)) << c.num.to_string();
    BigInt negative = c.num;
    negative.negate();
    EXPECT_TRUE(same(rational_to_double(BigRat(negative, den)), -c.expected)) << c.num.to_string();
  }
}

}  // namespace
}  // namespace quorvane
