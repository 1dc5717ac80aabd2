#include <gtest/gtest.h>

#include <random>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "tests/cpp/support/expr_fixture.hpp"
#include "core/poly/rational_function.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/multipoly_fixtures.hpp"

namespace quorvane {
namespace {

class RationalFunctionTest : public test::ExprFixture {
 protected:
  MultiPoly over(ExprId e, std::vector<ExprId> vars) { return MultiPoly::from_symbolic(e, std::move(vars), pool); }

  std::string make(ExprId num, ExprId den, std::vector<ExprId> vars) {
    return RationalFunction::from_symbolic(num, den, std::move(vars), pool).display_with_pool(pool);
  }
  ConversionErrorKind error_of(ExprId num, ExprId den) {
    try {
      RationalFunction::from_symbolic(num, den, {x}, pool);
    } catch (const ConversionError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "no error";
    return ConversionErrorKind::UnexpectedSymbol;
  }
};

TEST_F(RationalFunctionTest, LowestTermsCases) {
  struct Case {
    ExprId num, den;
    std::vector<ExprId> vars;
    const char* shown;
  } cases[] = {
      {add({mul({n(2), x}), n(2)}), add({mul({n(4), x}), n(4)}), {x}, "(1) / (2)"},
      {x, mul({n(-1), x}), {x}, "-1"},
      {add({pw(x, n(2)), n(-1)}), add({x, n(-1)}), {x}, "1 + x"},
      {n(-3), n(-6), {x}, "(1) / (2)"},
      {n(0), n(5), {x}, "0"},
      {n(0), x, {x}, "0"},
      // A zero numerator over a denominator in more than variable 0 keeps the
      // primitive denominator.
      {n(0), add({mul({n(-2), x}), mul({n(-2), y})}), {x, y}, "(0) / (y + x)"},
      {mul({x, y}), add({mul({x, y}), pw(y, n(2))}), {x, y}, "(x) / (y + x)"},
      {x, mul({x, y}), {x, y}, "(1) / (y)"},
      {x, mul({n(2), x}), {x}, "(1) / (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(make(c.num, c.den, c.vars), c.shown);
}

TEST_F(RationalFunctionTest, Failures) {
  EXPECT_EQ(error_of(x, n(0)), ConversionErrorKind::ZeroDenominator);
  // The numerator's error is reported first.
  EXPECT_EQ(error_of(y, pool.func("sin", {x})), ConversionErrorKind::UnexpectedSymbol);
  auto a = RationalFunction::from_symbolic(x, n(1), {x}, pool);
  auto zero = RationalFunction::from_symbolic(n(0), n(1), {x}, pool);
  EXPECT_THROW(RationalFunction::div(a, zero), ConversionError);
  auto b = RationalFunction::from_symbolic(x, n(1), {y, x}, pool);
  EXPECT_EQ(testing::contract_message([&] { RationalFunction::add(a, b); }),
            "MultiPoly arithmetic requires both operands to share the same variable list");
}

// Sparse huge degrees never reach a dense polynomial: refused, not attempted.
TEST_F(RationalFunctionTest, HugeDegreesAreRefusedNotExpandedDensely) {
  ExprId huge = pw(x, big("4294967295"));
  EXPECT_THROW(RationalFunction::from_symbolic(add({huge, n(1)}), add({pw(x, big("4294967294")), n(1)}), {x}, pool),
               LimitExceeded);
  EXPECT_THROW(MultiPoly::from_symbolic(add({huge, n(-1)}), {x}, pool).factor_z(), LimitExceeded);
  EXPECT_FALSE(MultiPoly::from_symbolic(huge, {x}, pool).to_univariate_flint());
}

TEST_F(RationalFunctionTest, ArithmeticAndNegation) {
  auto a = RationalFunction::from_symbolic(n(1), add({x, n(1)}), {x}, pool);
  auto neg = RationalFunction::neg(a);
  EXPECT_EQ(neg.display_with_pool(pool), "(-1) / (1 + x)");
  EXPECT_EQ(neg.denominator(), a.denominator());
  EXPECT_EQ(RationalFunction::sub(a, a).display_with_pool(pool), "0");
  auto b = RationalFunction::from_symbolic(x, add({x, n(-1)}), {x}, pool);
  // 1/(x+1) + x/(x-1) = (x^2 + 2x - 1) / (x^2 - 1)
  EXPECT_EQ(RationalFunction::add(a, b).display_with_pool(pool), "(-1 + 2x + x^2) / (-1 + x^2)");
  EXPECT_EQ(RationalFunction::div(b, b).display_with_pool(pool), "1");
  EXPECT_EQ(RationalFunction::mul(a, b).to_string(), "(x0) / (-1 + x0^2)");
  EXPECT_EQ(a.debug_string().rfind("RationalFunction(MultiPoly(vars=", 0), 0u);
}

// Numerator and denominator over different lists: variable 0 of each is a
// different symbol, so nothing may cancel between them.
TEST_F(RationalFunctionTest, DifferentVariableListsNeverCancelAcrossVariables) {
  MultiPoly num = over(add({pw(x, n(2)), n(-1)}), {x});
  MultiPoly den = over(add({y, n(-1)}), {y});
  RationalFunction r = RationalFunction::make(num, den);
  EXPECT_EQ(r.numerator(), num);
  EXPECT_EQ(r.denominator(), den);
  EXPECT_EQ(r.display_with_pool(pool), "(-1 + x^2) / (-1 + y)");
  // Common integer content still goes.
  RationalFunction s = RationalFunction::make(over(mul({n(4), x}), {x}), over(mul({n(-6), y}), {y}));
  EXPECT_EQ(s.display_with_pool(pool), "(-2x) / (3y)");
}

// A rational function equals its input wherever the denominator is nonzero.
TEST_F(RationalFunctionTest, EqualsItsInputAtRandomPoints) {
  std::mt19937_64 rng(77);
  std::vector<ExprId> vars{x, y};
  for (int round = 0; round < 25; ++round) {
    MultiPoly g = test::random_multipoly(rng, vars, 3, 3, 9);
    MultiPoly p = MultiPoly::mul(g, test::random_multipoly(rng, vars, 3, 3, 9));
    MultiPoly q = MultiPoly::mul(g, test::random_multipoly(rng, vars, 3, 3, 9));
    if (q.is_zero()) continue;
    RationalFunction r = RationalFunction::make(p, q);
    EXPECT_GT(r.denominator().leading_sign(), 0);
    for (int k = 0; k < 5; ++k) {
      auto pt = test::random_point(rng, 2, 1000);
      BigInt pq = test::eval_at(p, pt), qq = test::eval_at(q, pt);
      BigInt rn = test::eval_at(r.numerator(), pt), rd = test::eval_at(r.denominator(), pt);
      if (qq.is_zero() || rd.is_zero()) continue;
      // p/q == rn/rd  <=>  p*rd == rn*q
      BigInt lhs, rhs;
      mpz_mul(lhs.get_mutable(), pq.get(), rd.get());
      mpz_mul(rhs.get_mutable(), rn.get(), qq.get());
      EXPECT_EQ(lhs, rhs) << "round " << round;
    }
    // Lowest terms: no common factor is left.
    if (!r.numerator().is_zero()) {
      EXPECT_TRUE(MultiPoly::gcd(r.numerator(), r.denominator())->is_constant_value(1));
    }
  }
}

}  // namespace
}  // namespace quorvane
