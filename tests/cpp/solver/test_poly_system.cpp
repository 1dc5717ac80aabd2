#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/errors/area_error.hpp"
#include "core/solver/poly_system.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/groebner_reference.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class PolySystemTest : public test::ExprFixture {
 protected:
  GbPoly conv(ExprId e, const std::vector<ExprId>& vars) { return expr_to_gbpoly(pool, e, vars); }
  ExprId q(int32_t num, int32_t den) { return pool.rational_i32(num, den); }

  // The failure text of converting e, or a test failure when it converts.
  std::string failure(ExprId e, const std::vector<ExprId>& vars) {
    try {
      conv(e, vars);
    } catch (const SolverError& err) {
      EXPECT_EQ(err.kind(), SolverErrorKind::NotPolynomial);
      return err.message();
    }
    ADD_FAILURE() << "expression converted";
    return "";
  }
  static GbPoly one_term(std::vector<uint32_t> e, int64_t c) { return GbPoly::monomial(e, BigRat(BigInt(c))); }
};

TEST_F(PolySystemTest, ConvertsTermsWithEveryExponentSlot) {
  // x*y^2 - 3 over [x, y]: two terms, full-length vectors.
  GbPoly p = conv(add({mul({x, pw(y, n(2))}), n(-3)}), {x, y});
  GbPoly expected = GbPoly::add(one_term({1, 2}, 1), one_term({0, 0}, -3));
  EXPECT_EQ(p, expected);
  EXPECT_EQ(p.n_vars(), 2u);
  // A variable the expression does not use still owns its slot.
  EXPECT_EQ(conv(x, {y, z, x}), one_term({0, 0, 1}, 1));
  // An id listed twice is the variable of its first position.
  EXPECT_EQ(conv(x, {x, x}), one_term({1, 0}, 1));
}

TEST_F(PolySystemTest, ConstantsAndZeroPowers) {
  const GbPoly one = one_term({0, 0}, 1);
  for (ExprId e : {pw(x, n(0)), pw(n(0), n(0)), pw(add({x, n(1)}), n(0))}) EXPECT_EQ(conv(e, {x, y}), one);
  EXPECT_TRUE(conv(add({x, mul({n(-1), x})}), {x}).is_zero());
  EXPECT_TRUE(conv(n(0), {x, y}).is_zero());
  EXPECT_EQ(conv(n(0), {x, y}).n_vars(), 2u);
  EXPECT_EQ(conv(mul({q(1, 2), x}), {x}), GbPoly::monomial(std::vector<uint32_t>{1}, BigRat(BigInt(1), BigInt(2))));
  // A float is the exact value of its double: 0.1 is not 1/10.
  GbPoly tenth = conv(pool.float_(0.1, 53), {x});
  EXPECT_EQ(*tenth.coefficient_of(std::vector<uint32_t>{0}),
            BigRat(BigInt(int64_t{3602879701896397}), BigInt(int64_t{36028797018963968})));
  EXPECT_EQ(*conv(mul({pool.float_(2.5, 53), x}), {x}).coefficient_of(std::vector<uint32_t>{1}),
            BigRat(BigInt(5), BigInt(2)));
}

TEST_F(PolySystemTest, FailureTexts) {
  ExprId sin_x = pool.func("sin", {x});
  struct Case {
    ExprId expr;
    std::string text;
  } cases[] = {
      {add({x, z}), "not a polynomial: free symbol 'z' not in variable list"},
      // The base is converted even for exponent 0.
      {pw(y, n(0)), "not a polynomial: free symbol 'y' not in variable list"},
      // The exponent is judged before the base.
      {pw(sin_x, n(-1)), "not a polynomial: negative exponent -1 in polynomial"},
      {pw(x, n(-2)), "not a polynomial: negative exponent -2 in polynomial"},
      {pw(x, q(1, 2)), "not a polynomial: symbolic or non-integer exponent"},
      {pw(x, y), "not a polynomial: symbolic or non-integer exponent"},
      {add({n(1), sin_x}), "not a polynomial: function 'sin' is not a polynomial"},
      {pool.predicate(PredicateKind::Lt, {x, n(1)}), "not a polynomial: unsupported expression node"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.expr, {x}), c.text);
}

// x/2 reaches the conversion as x·2^-1 (Python's division): a negative power
// of a nonzero number is its rational value, never a refused exponent.
TEST_F(PolySystemTest, NegativePowersOfNumbersAreRationalCoefficients) {
  auto coeff = [](const GbPoly& p, std::vector<uint32_t> e) { return *p.coefficient_of(e); };
  const BigRat half(BigInt(1), BigInt(2));
  EXPECT_EQ(coeff(conv(mul({x, pw(n(2), n(-1))}), {x}), {1}), half);
  EXPECT_EQ(coeff(conv(mul({x, pw(q(2, 3), n(-2))}), {x}), {1}), BigRat(BigInt(9), BigInt(4)));
  EXPECT_EQ(coeff(conv(mul({x, pw(n(-1), big("-99999999999999999999"))}), {x}), {1}), BigRat::from_i64(-1));
  EXPECT_EQ(coeff(conv(mul({x, pw(pool.float_(0.25, 53), n(-1))}), {x}), {1}), BigRat::from_i64(4));
  EXPECT_EQ(coeff(conv(pw(big("100000000000000000000"), n(-1)), {x}), {0}),
            BigRat(BigInt(1), *BigInt::from_string("100000000000000000000")));
  // x/2 + y - 1 converts whole.
  GbPoly p = conv(add({mul({x, pw(n(2), n(-1))}), y, n(-1)}), {x, y});
  EXPECT_EQ(p.term_count(), 3u);
  // A zero base, a variable and a function keep the negative-exponent refusal.
  for (ExprId e : {pw(n(0), n(-1)), pw(x, n(-1)), pw(pool.func("sin", {x}), n(-3))}) {
    EXPECT_NE(failure(e, {x}).find("negative exponent"), std::string::npos);
  }
  // A reciprocal too large to hold is refused before it is built.
  EXPECT_NE(failure(pw(n(3), big("-4000000000")), {x}).find("not a polynomial: "), std::string::npos);
}

TEST_F(PolySystemTest, NonFiniteFloatIsAFailureNotZero) {
  const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    std::string text = failure(add({x, mul({pool.float_(v, 53), y})}), {x, y});
    EXPECT_NE(text.find("is not finite"), std::string::npos) << text;
  }
}

TEST_F(PolySystemTest, ListedIdsOfAnyKindAreIndeterminates) {
  ExprId sin_x = pool.func("sin", {x});
  EXPECT_EQ(conv(add({pw(sin_x, n(2)), n(1)}), {sin_x}), GbPoly::add(one_term({2}, 1), one_term({0}, 1)));
  EXPECT_EQ(failure(pool.func("sin", {y}), {sin_x}), "not a polynomial: function 'sin' is not a polynomial");
  // A listed sum is not expanded: (x + 1)^2 over [x + 1] is t^2.
  ExprId x1 = add({x, n(1)});
  EXPECT_EQ(conv(pw(x1, n(2)), {x1}), one_term({2}, 1));
}

TEST_F(PolySystemTest, ExponentsPastThirtyTwoBitsAndHugePowersAreRefused) {
  std::string text = failure(pw(x, big("4294967296")), {x});
  EXPECT_NE(text.find("exceeds the 32-bit range"), std::string::npos) << text;
  // Each factor fits; their product would wrap.
  text = failure(mul({pw(x, big("4294967295")), pw(add({x, y}), n(1))}), {x, y});
  EXPECT_NE(text.find("not a polynomial: "), std::string::npos) << text;
  // A small expression whose expansion would take minutes is refused up front.
  text = failure(pw(add({x, y, z, n(1)}), n(100000)), {x, y, z});
  EXPECT_NE(text.find("not a polynomial: "), std::string::npos) << text;
}

// A stop of the caller's budget is the caller's, never "not a polynomial":
// whether the budget was passed or is the thread's current one (the
// Python call's), its LimitExceeded comes out as it is.
TEST_F(PolySystemTest, BudgetStopIsNotTakenForASizeCap) {
  ExprId e = x;
  for (int i = 0; i < 2000; ++i) e = add({e, mul({n(i), pw(y, n(i % 7))})});
  Budget passed(50);
  EXPECT_THROW(expr_to_gbpoly(pool, e, {x, y}, &passed), LimitExceeded);
  Budget current(50);
  CurrentBudgetScope scope(&current);
  EXPECT_THROW(conv(e, {x, y}), LimitExceeded);
}

TEST_F(PolySystemTest, DeepSumsConvertWithoutDeepRecursion) {
  ExprId e = x;
  for (int i = 0; i < 100000; ++i) e = add({e, n(1)});
  GbPoly p = conv(e, {x});
  EXPECT_EQ(p, GbPoly::add(one_term({1}, 1), one_term({0}, 100000)));
}

TEST_F(PolySystemTest, AgreesWithExactEvaluationAtRandomPoints) {
  std::mt19937_64 rng(19);
  std::vector<ExprId> vars{x, y, z};
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    ExprId e = testing::random_expr(pool, rng, vars, 3);
    GbPoly p;
    try {
      p = conv(e, vars);
    } catch (const SolverError&) {
      continue;  // a negative power: not a polynomial
    }
    for (int k = 0; k < 3; ++k) {
      std::vector<BigRat> point;
      std::map<ExprId, BigRat> bound;
      for (ExprId v : vars) {
        BigRat value(BigInt(static_cast<int64_t>(rng() % 11) - 5), BigInt(static_cast<int64_t>(rng() % 4) + 1));
        point.push_back(value);
        bound.emplace(v, value);
      }
      auto expected = testing::exact_eval(pool, e, bound);
      if (!expected) continue;
      EXPECT_EQ(test::eval_gbpoly(p, point), *expected) << "round " << round << ": " << p.debug_string();
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace quorvane
