// The shared double rules: powers by squaring and reciprocals where those
// are what pow gives, and the conversions of numbers.
#include "core/numeric_eval/value_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace quorvane {
namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// b·b and 1/b are the correctly rounded squares and reciprocals, which the
// C library's pow gives too: the shortcut changes no value, special values
// included (a seeded sample over the whole double range).
TEST(ValueRules, PowerShortcutsAgreeWithPow) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, inf, -inf, std::nan(""), 5e-324, -5e-324, 1e308, -1e-308,
                            std::numeric_limits<double>::min(), 1.5, 3.0};
  std::mt19937_64 rng(271828);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    xs.push_back(v);
  }
  for (double x : xs) {
    EXPECT_TRUE(same(power(x, 2.0), std::pow(x, 2.0))) << x;
    EXPECT_TRUE(same(power(x, -1.0), std::pow(x, -1.0))) << x;
    EXPECT_TRUE(same(power(x, 0.5), std::pow(x, 0.5))) << x;
  }
}

TEST(ValueRules, Numbers) {
  EXPECT_EQ(integer_to_double(*BigInt::from_string("9007199254740995")), 9007199254740994.0);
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

}  // namespace
}  // namespace quorvane
