// The constants an integrand's readers take as rationals: those the zero
// test proves equal to one (exp(log(2)) is 2), never a near miss (π, a
// rational within 10^-30 of it, a parameter); and the constant a refusal
// names where none is read.
#include <gtest/gtest.h>

#include <optional>

#include "core/integrate/rational_constants.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

struct ReadingCase {
  const char* text;
  std::optional<BigRat> value;
};

class RationalConstants : public IntegrateTest {
 protected:
  void expect_readings(std::initializer_list<ReadingCase> cases, FloatReading floats) {
    for (const ReadingCase& c : cases) {
      const std::optional<BigRat> got = rational_by_zero_test(pool, e(c.text), floats);
      EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
      if (got && c.value) {
        EXPECT_TRUE(*got == *c.value) << c.text << ": " << got->to_string();
      }
    }
  }
  static BigRat ten_to(int k) {
    BigInt p(1);
    for (int i = 0; i < (k < 0 ? -k : k); ++i) p *= BigInt(10);
    return k < 0 ? BigRat(BigInt(1), p) : BigRat(p);
  }
  static BigRat two_to(int k) {
    BigInt p(1);
    p.mul_2exp(uint64_t(k < 0 ? -k : k));
    return k < 0 ? BigRat(BigInt(1), p) : BigRat(p);
  }
};

TEST_F(RationalConstants, OnlyWhatTheZeroTestProves) {
  expect_readings({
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
  }, FloatReading::Refused);
}

// The reading ran at 128 bits for every constant and took denominators
// below 2^64 only: exp(log(2^-70)) and exp(log(10^-30)) were never read,
// nor a sum whose rational part lies below the ball's resolution
// (exp(log(2)) + 10^-40 read as 2, which the zero test then rejected).
TEST_F(RationalConstants, PrecisionFollowsTheNumbersWritten) {
  expect_readings({
      {"exp(log(2^-70))", two_to(-70)},
      {"exp(log(1/2^70))^3", two_to(-210)},
      {"exp(log(10^-30))", ten_to(-30)},
      {"exp(log(10^300))", ten_to(300)},
      {"exp(log(10^-300))", ten_to(-300)},
      {"exp(log(2)) + 10^-40", BigRat(BigInt(2)) + ten_to(-40)},
      {"3*(exp(log(2)) + 10^-20)", BigRat(BigInt(6)) + BigRat(BigInt(3)) * ten_to(-20)},
      {"-(exp(log(2)) + 10^-40)", -(BigRat(BigInt(2)) + ten_to(-40))},
      {"10^-40 + sin(2)^2 + cos(2)^2", BigRat(BigInt(1)) + ten_to(-40)},
      {"(cosh(1)^2 - sinh(1)^2)*10^-250 + exp(log(10^200))", ten_to(-250) + ten_to(200)},
      {"10^-5000 + exp(log(3))", ten_to(-5000) + BigRat(BigInt(3))},
      // Past half the cap's bits: the integer its ball singles out is read,
      // a denominator of that size is not; nor a ball of exp(exp(20)) bits.
      {"exp(log(10^12000))", ten_to(12000)},
      {"exp(log(10^-12000))", std::nullopt},
      {"exp(exp(20))", std::nullopt},
      {"exp(-exp(20))", std::nullopt},
      // Near misses stay unread at any precision.
      {"exp(log(2)) + 10^-60*4*atan(1)", std::nullopt},
      {"2 + exp(-1000)", std::nullopt},
      {"10^-300 + 10^-320*sqrt(2)", std::nullopt},
      {"exp(log(10^-300)) + exp(-800)", std::nullopt},
  }, FloatReading::Refused);
}

// Rational integration reads no Float (1/(x^2 + 0.1) is a floating-point
// integrand); the radicands read them at their binary value, 128 bits and
// a denominator below 2^64, as they always did.
TEST_F(RationalConstants, FloatsReadOnlyWhereTheyAlwaysWere) {
  const BigRat tenth(BigInt(3602879701896397), two_to(-55).denominator());
  expect_readings({{"0.1", std::nullopt}, {"exp(log(2.0))", std::nullopt}, {"0.5 + exp(log(2))", std::nullopt}},
                  FloatReading::Refused);
  BigInt float_of_1e40(1);
  float_of_1e40.mul_2exp(80);
  float_of_1e40 *= BigInt(8271806125530277);  // the double nearest 10^40
  expect_readings({{"0.1", tenth},
                   {"0.5 + exp(log(2))", BigRat(BigInt(5), BigInt(2))},
                   {"1e-30", std::nullopt},
                   {"1e40", BigRat(float_of_1e40)}},
                  FloatReading::AtBinaryValue);
}

TEST_F(RationalConstants, WrittenOnlyWhereTheyAreRational) {
  // The sum's constant part reads as 2; x and π stay.
  const ExprId f = e("1/(x^2 + exp(log(2)))");
  EXPECT_EQ(simplify(rational_constants_written(pool, f, x, FloatReading::Refused), pool).value, s("1/(x^2 + 2)"));
  const ExprId g = e("1/(x^2 + 4*atan(1))");
  EXPECT_EQ(rational_constants_written(pool, g, x, FloatReading::Refused), g);
}

// The constant a refusal names: only where it is what keeps the integrand
// from being a rational function over Q (not beside a parameter, nor in
// sin(x)/(x^2 + π), whose sine is a cause of its own).
TEST_F(RationalConstants, TheUnreadConstantIsNamedWhereItIsTheCause) {
  struct Case {
    const char* integrand;
    const char* constant;  // nullptr: none named
  };
  const Case cases[] = {
      {"1/(x^2 + 4*atan(1))", "4*atan(1)"},
      {"x/(x^3 + 2 + 4*atan(1))", "4*atan(1)"},
      {"(x + sqrt(2))/(x^2 + 1)^3", "sqrt(2)"},
      {"1/(x^2 + 0.1)", "0.1"},
      {"1/(x^2 + 1)", nullptr},
      {"1/(x^2 + y)", nullptr},
      {"1/(x^2 + y + 4*atan(1))", nullptr},
      {"sin(x)/(x^2 + 4*atan(1))", nullptr},
      {"1/(x^2 + 4*atan(1))^(1/2)", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ExprId> got = unread_constant(pool, e(c.integrand), x);
    if (c.constant == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.integrand << ": " << text(*got);
    } else {
      ASSERT_TRUE(got.has_value()) << c.integrand;
      EXPECT_EQ(*got, e(c.constant)) << c.integrand << ": " << text(*got);
    }
  }
  EXPECT_EQ(constant_not_taken_text(pool, e("4*atan(1)"), " by them"),
            "the constant " + text(e("4*atan(1)")) + ", which is not proven equal to a rational number, is not taken by them");
  // The size is named where the reading ran at its cap: of what is left
  // once the exact rationals are peeled (10^-12000 is not what 10^-12000 + π
  // lacks).
  EXPECT_EQ(constant_not_taken_text(pool, e("exp(log(10^-12000))")),
            "the constant " + text(e("exp(log(10^-12000))")) +
                ", whose value as a rational number could need 39865 bits, more than the 32736 the reading's "
                "65536-bit balls resolve, is not taken");
  EXPECT_EQ(constant_not_taken_text(pool, e("10^-12000 + 4*atan(1)")),
            "the constant " + text(e("10^-12000 + 4*atan(1)")) +
                ", which is not proven equal to a rational number, is not taken");
  EXPECT_EQ(constant_not_taken_text(pool, e("0.1")),
            "the coefficient " + text(e("0.1")) +
                ", which holds a floating-point number (not read as an exact rational), is not taken");
}

}  // namespace
}  // namespace quorvane
