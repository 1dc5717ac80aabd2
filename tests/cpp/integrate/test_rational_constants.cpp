// The constants an integrand's readers take as rationals: those the zero
// test proves equal to one (exp(log(2)) is 2), never a near miss (π, a
// rational within 10^-30 of it, a parameter).
#include <gtest/gtest.h>

#include <optional>

#include "core/integrate/rational_constants.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

class RationalConstants : public IntegrateTest {};

TEST_F(RationalConstants, OnlyWhatTheZeroTestProves) {
  struct Case {
    const char* text;
    std::optional<BigRat> value;
  };
  const Case cases[] = {
      {"exp(log(2))", BigRat(BigInt(2))},
      {"log(exp(3/7))", BigRat(BigInt(3), BigInt(7))},
      {"cosh(1)^2 - sinh(1)^2", BigRat(BigInt(1))},
      {"sqrt(2)*sqrt(8)", BigRat(BigInt(4))},
      {"-exp(log(5))/3", BigRat(BigInt(-5), BigInt(3))},
      {"4*atan(1)", std::nullopt},
      // Within 10^-30 of 1/3, which the ball's simplest rational is: the
      // zero test refuses it.
      {"1/3 + exp(-70)", std::nullopt},
      {"sqrt(2)", std::nullopt},
      {"y", std::nullopt},
      {"exp(log(y))", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<BigRat> got = rational_by_zero_test(pool, e(c.text));
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_TRUE(*got == *c.value) << c.text;
    }
  }
}

TEST_F(RationalConstants, WrittenOnlyWhereTheyAreRational) {
  // The sum's constant part reads as 2; x and π stay.
  const ExprId f = e("1/(x^2 + exp(log(2)))");
  EXPECT_EQ(simplify(rational_constants_written(pool, f, x), pool).value, s("1/(x^2 + 2)"));
  const ExprId g = e("1/(x^2 + 4*atan(1))");
  EXPECT_EQ(rational_constants_written(pool, g, x), g);
}

}  // namespace
}  // namespace quorvane
