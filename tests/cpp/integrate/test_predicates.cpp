// linear_coefficients, is_polynomial_in and partition_by_var.
#include <gtest/gtest.h>

#include "core/integrate/predicates.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

// The reading goes by shape and not by value: one term of a sum may hold x as a direct factor, so
// x + x is refused although it equals 2*x, and (2*x)*3 is refused although it equals 6*x.
TEST_F(IntegrateTest, LinearCoefficientsReadDirectFactorsOfXOnly) {
  struct Case {
    const char* text;
    const char* a;  // nullptr: absent
    const char* b;
  };
  const Case cases[] = {
      {"x", "1", "0"},
      {"3*x + 2", "3", "2"},
      {"2 + x", "1", "2"},
      {"x*y", "y", "0"},
      {"x*sin(x) + x", nullptr, nullptr},
      {"x + x*sin(x)", nullptr, nullptr},
      {"x + x", nullptr, nullptr},
      {"2", nullptr, nullptr},
      {"x^2 + 1", nullptr, nullptr},
      {"(2*x)*3", nullptr, nullptr},  // x nested in a product
      {"sin(x)", nullptr, nullptr},
  };
  // Several constant terms: b is their Add; the parser nests sums, so this
  // one is built flat.
  const ExprId y = e("y");
  // Removing x from the term y*x*3 leaves a = y*3, and the two terms without x give b = y + 1.
  const auto flat = linear_coefficients(pool, pool.add({pool.mul({y, x, n(3)}), y, n(1)}), x);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->first, pool.mul({y, n(3)}));
  EXPECT_EQ(flat->second, pool.add({y, n(1)}));
  for (const Case& c : cases) {
    const ExprId u = e(c.text);
    const auto ab = linear_coefficients(pool, u, x);
    // Rows with no expected pair stop here, so the null texts never reach e() below.
    if (c.a == nullptr) {
      EXPECT_FALSE(ab) << c.text;
      continue;
    }
    ASSERT_TRUE(ab) << c.text;
    EXPECT_EQ(ab->first, e(c.a)) << c.text;
    EXPECT_EQ(ab->second, e(c.b)) << c.text;
  }
}

TEST_F(IntegrateTest, IsPolynomialInFollowsSumsProductsAndNaturalPowers) {
  struct Case {
    ExprId expr;
    bool polynomial;
  };
  // An expression without x, such as sin(y), counts as a polynomial of degree 0, and so does x^0.
  // The exponent 10^20 is a natural number but exceeds 2^63 − 1, about 9.2·10^18, and is refused.
  const Case cases[] = {
      {x, true},
      {e("sin(y)"), true},
      {e("(x + 1)*(x^2 + y)"), true},
      {pw(e("x + 1"), 5), true},
      {pw(x, 0), true},
      {pw(x, -1), false},
      {pool.pow(x, e("y")), false},
      {pool.pow(x, pool.rational_i32(1, 2)), false},
      {e("sin(x)"), false},
      {e("x + sin(x)"), false},
      {pool.pow(x, pool.integer(*BigInt::from_string("100000000000000000000"))), false},  // past 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(is_polynomial_in(pool, c.expr, x), c.polynomial) << text(c.expr);
}

TEST_F(IntegrateTest, PartitionByVarKeepsTheOrderOfEachSide) {
  // The two kinds are interleaved so that a change of order within either side would show in the
  // vector comparisons; big_o(x) belongs with the factors that depend on x.
  const std::vector<ExprId> factors{e("y"), x, e("sin(x)"), n(3), pool.big_o(x)};
  Dependence on_x(pool, x);
  const FactorPartition p = partition_by_var(factors, on_x);
  EXPECT_EQ(p.constant, (std::vector<ExprId>{e("y"), n(3)}));
  EXPECT_EQ(p.dependent, (std::vector<ExprId>{x, e("sin(x)"), pool.big_o(x)}));
}

}  // namespace
}  // namespace quorvane
