// The zero test at each strength: a table of expressions with the answer of
// every strength, where the strengths part ways (a cancellation the balls
// cannot resolve, square roots only the exact readings see through, what no
// strength decides), and random rational expressions against an exact
// evaluator.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/base/bignum.hpp"
#include "core/zero_test/zero_test.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

constexpr Truth T = Truth::True;
constexpr Truth F = Truth::False;
constexpr Truth U = Truth::Unknown;

class ZeroTest : public test::ExprFixture {
 protected:
  const ExprId a = pool.symbol("A", Domain::Real, false);
  ExprId neg(ExprId e) { return pool.mul({n(-1), e}); }
  ExprId sqrt(ExprId e) { return pool.func("sqrt", {e}); }
};

TEST_F(ZeroTest, EachStrengthOnItsCases) {
  const BigInt ten80 = BigInt::pow(BigInt(int64_t{10}), 80);
  struct Case {
    const char* what;
    ExprId e;
    Truth structural, exact, numeric;
  };
  const Case cases[] = {
      {"0", n(0), T, T, T},
      {"0/1 as a Rational node", pool.intern(RationalNode{BigRat()}), T, T, T},
      {"5", n(5), F, F, F},
      {"-1/3", pool.rational(BigInt(int64_t{-1}), BigInt(int64_t{3})), F, F, F},
      {"2 - 2 unsimplified", pool.add({n(2), n(-2)}), U, T, T},
      {"sqrt(2)^2 - 2", pool.add({pool.pow(sqrt(n(2)), n(2)), n(-2)}), U, T, T},
      {"sqrt(2)·sqrt(8) - 4", pool.add({pool.mul({sqrt(n(2)), sqrt(n(8))}), n(-4)}), U, T, T},
      // The balls are real: sqrt(-1) has none, the Gaussian reading decides.
      {"sqrt(-1)^2 + 1", pool.add({pool.pow(sqrt(n(-1)), n(2)), n(1)}), U, T, U},
      {"sqrt(2) - 1", pool.add({sqrt(n(2)), n(-1)}), U, F, F},
      // Two independent roots: no quadratic field holds both.
      {"sqrt(2) + sqrt(3)", pool.add({sqrt(n(2)), sqrt(n(3))}), U, U, F},
      {"x - x unsimplified", pool.add({x, neg(x)}), U, U, T},
      {"x - 1", pool.add({x, n(-1)}), U, U, F},
      {"sin(x)^2 + cos(x)^2 - 1",
       pool.add({pool.pow(pool.func("sin", {x}), n(2)), pool.pow(pool.func("cos", {x}), n(2)), n(-1)}), U, U, T},
      // At 256 bits the balls of 10^80 + 1 and 10^80 overlap: only the exact
      // reading sees the difference 1. The strengths are the caller's choice.
      {"(10^80 + 1) - 10^80",
       pool.add({pool.integer(ten80 + BigInt(int64_t{1})), pool.integer(BigInt(ten80).negate())}), U, F, T},
      {"a function the balls do not know", pool.func("f", {x}), U, U, U},
      {"log(-1): no real enclosure", pool.func("log", {n(-1)}), U, U, U},
      // A real power of a negative base is enclosed by the whole line, which
      // holds zero and says nothing of the value.
      {"(-5)^(1/3)", pool.pow(n(-5), pool.rational_i32(1, 3)), U, U, U},
      {"(x - 6)^(1/3) - 7", pool.add({pool.pow(pool.add({x, n(-6)}), pool.rational_i32(1, 3)), n(-7)}), U, U, U},
      {"A - A with A non-commutative", pool.add({a, neg(a)}), U, U, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zero_test(c.e, pool, ZeroStrength::Structural), c.structural);
    EXPECT_EQ(zero_test(c.e, pool, ZeroStrength::Exact), c.exact);
    EXPECT_EQ(zero_test(c.e, pool, ZeroStrength::Numeric), c.numeric);
  }
}

// Random constant expressions: the exact strength agrees with an exact
// evaluator, and the numeric one never contradicts it where it decides.
TEST_F(ZeroTest, AgreesWithExactEvaluation) {
  std::mt19937_64 rng(61);
  int zeros = 0, decided = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 61, trial " + std::to_string(trial));
    const ExprId e = testing::random_expr(pool, rng, {n(1), n(2)}, 4);
    std::optional<BigRat> value = testing::exact_eval(pool, e, {});
    if (!value) continue;
    const Truth want = value->is_zero() ? T : F;
    // Negative powers are outside the exact readings; natural ones are in.
    const Truth exact = zero_test(e, pool, ZeroStrength::Exact);
    if (exact != U) {
      EXPECT_EQ(exact, want);
      ++decided;
    }
    const Truth numeric = zero_test(e, pool, ZeroStrength::Numeric);
    if (numeric != U) {
      EXPECT_EQ(numeric, want);
    }
    zeros += value->is_zero();
  }
  EXPECT_GT(decided, 50);
  EXPECT_GT(zeros, 5);
}

TEST_F(ZeroTest, ExactStrengthRefusesOversizedPowers) {
  const ExprId huge = pool.pow(n(3), n(0x7FFFFFFF));
  EXPECT_THROW(zero_test(pool.add({huge, n(-1)}), pool, ZeroStrength::Exact), LimitExceeded);
  // No reading at all: nothing is computed.
  EXPECT_EQ(zero_test(pool.add({huge, x}), pool, ZeroStrength::Exact), U);
}

}  // namespace
}  // namespace quorvane
