// Limits: a table of limits by every strategy, checked against their known
// values and, for finite ones, by evaluating the expression close to the
// point; the predicates the strategies rely on; the depth and nesting caps;
// and the faults of sign reading and of the Gruntz rewrite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/gruntz.hpp"
#include "core/limit/limit.hpp"
#include "core/limit/strategies.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

struct LimitFixture : test::ExprFixture {
  ExprId inf = pool.pos_infinity();
  ExprId ninf = make_neg_infinity(pool);
  ExprId e(ExprId a) { return fn("exp", {a}); }
  ExprId lg(ExprId a) { return fn("log", {a}); }
  ExprId inv(ExprId a) { return pw(a, n(-1)); }
  ExprId lim(ExprId expr, ExprId point, LimitDirection dir = LimitDirection::TwoSided) {
    return compute_limit(pool, expr, x, point, dir);
  }
  LimitErrorKind failure(ExprId expr, ExprId point, LimitDirection dir = LimitDirection::TwoSided) {
    try {
      compute_limit(pool, expr, x, point, dir);
    } catch (const LimitError& err) {
      return err.kind();
    }
    ADD_FAILURE() << "no error for " << text(expr);
    return LimitErrorKind::Series;
  }
  double at(ExprId expr, double value) {
    std::optional<double> v = eval_expr(substitute(pool, expr, {{x, pool.float_(value, 53)}}), {}, pool);
    return v ? *v : NAN;
  }
};

struct Case {
  const char* name;
  ExprId expr;
  ExprId point;
  LimitDirection dir;
  ExprId expected;  // an infinity compares by id, a number by value
  double near;      // a point close to the limit point where the expression is evaluated; 0: none
};

TEST_F(LimitFixture, TableOfLimitsByEveryStrategy) {
  const auto plus = LimitDirection::Plus, minus = LimitDirection::Minus, two = LimitDirection::TwoSided;
  const Case cases[] = {
      {"substitution", add({pw(x, n(2)), n(3)}), n(2), two, n(7), 0},
      {"lhopital sin(x)/x", mul({fn("sin", {x}), inv(x)}), n(0), two, n(1), 1e-4},
      {"lhopital twice", mul({add({n(1), neg(fn("cos", {x}))}), pw(x, n(-2))}), n(0), two, q(1, 2), 1e-3},
      {"x log x", mul({x, lg(x)}), n(0), plus, n(0), 0},
      {"odd pole from below", inv(x), n(0), minus, ninf, 0},
      {"even pole", mul({n(-3), pw(x, n(-2))}), n(0), two, ninf, 0},
      {"rational at infinity", mul({add({pw(x, n(2)), n(1)}), inv(add({mul({n(2), pw(x, n(2))}), n(3)}))}), inf, two,
       q(1, 2), 1e6},
      {"rational at minus infinity", mul({add({pw(x, n(3)), n(1)}), inv(add({pw(x, n(2)), n(7)}))}), ninf, two,
       ninf, 0},
      {"x exp(-x)", mul({x, e(neg(x))}), inf, two, n(0), 40},
      {"exp(x)/x", mul({e(x), inv(x)}), inf, two, inf, 0},
      {"exp(x) and exp(x^2)", mul({e(x), inv(e(pw(x, n(2))))}), inf, two, n(0), 0},
      {"cofactor kept", mul({add({e(add({x, n(1)})), n(1)}), inv(add({e(x), n(1)}))}), inf, two, e(n(1)), 40},
      {"(1+1/x)^x", pw(add({n(1), inv(x)}), x), inf, two, e(n(1)), 1e7},
      {"x^(1/x)", pw(x, inv(x)), inf, two, n(1), 0},
      {"exp(x)(exp(1/x - exp(-x)) - exp(1/x))",
       mul({e(x), add({e(add({inv(x), neg(e(neg(x)))})), neg(e(inv(x)))})}), inf, two, n(-1), 0},
      {"log(x)/x", mul({lg(x), inv(x)}), inf, two, n(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExprId got = lim(c.expr, c.point, c.dir);
    if (c.expected == inf || c.expected == ninf) {
      EXPECT_EQ(got, c.expected) << text(got);
      continue;
    }
    const std::optional<double> value = eval_expr(got, {}, pool);
    ASSERT_TRUE(value.has_value()) << text(got);
    EXPECT_NEAR(*value, *eval_expr(c.expected, {}, pool), 1e-12) << text(got);
    if (c.near != 0) EXPECT_NEAR(at(c.expr, c.near), *value, 1e-3);
  }
}

// The sign of an infinite answer is read from the leading coefficient, never
// guessed: −x·exp(x) and −exp(x)/x tend to −∞, an unknown sign is no result.
TEST_F(LimitFixture, SignOfTheLeadingCoefficient) {
  EXPECT_EQ(lim(neg(mul({x, e(x)})), inf), ninf);
  EXPECT_EQ(lim(neg(mul({e(x), inv(x)})), inf), ninf);
  const ExprId a = sym("a");
  EXPECT_EQ(failure(mul({a, e(x)}), inf), LimitErrorKind::NoRule);
  EXPECT_EQ(failure(mul({a, pw(x, n(-2))}), n(0)), LimitErrorKind::NoRule);
  const ExprId b = pool.symbol("b", Domain::Positive);
  EXPECT_EQ(lim(mul({b, pw(x, n(-2))}), n(0)), inf);
  EXPECT_EQ(lim(mul({n(-1), b, pw(x, n(-2))}), n(0)), ninf);
  EXPECT_EQ(lim(mul({b, e(x), inv(x)}), inf), inf);
}

TEST_F(LimitFixture, ConstantSignReadsDomains) {
  EXPECT_EQ(constant_sign(pool, pool.symbol("p", Domain::Positive)), int8_t{1});
  EXPECT_EQ(constant_sign(pool, mul({n(-2), pool.symbol("p", Domain::Positive)})), int8_t{-1});
  EXPECT_FALSE(constant_sign(pool, sym("r")).has_value());
  EXPECT_FALSE(constant_sign(pool, pool.symbol("nn", Domain::NonNegative)).has_value());
  EXPECT_FALSE(constant_sign(pool, inf).has_value());
  EXPECT_EQ(constant_sign(pool, pw(sym("r"), n(2))), int8_t{1});
  EXPECT_FALSE(constant_sign(pool, pw(sym("r"), n(3))).has_value());
  EXPECT_FALSE(constant_sign(pool, n(0)).has_value());
}

TEST_F(LimitFixture, TwoSidedPolesAndLogAtZero) {
  EXPECT_EQ(failure(inv(x), n(0)), LimitErrorKind::TwoSidedPole);
  EXPECT_EQ(lim(inv(x), n(0), LimitDirection::Plus), inf);
  EXPECT_EQ(failure(lg(x), n(0)), LimitErrorKind::TwoSidedPole);
  EXPECT_EQ(lim(lg(x), n(0), LimitDirection::Plus), ninf);
  EXPECT_EQ(lim(e(x), ninf), n(0));
  EXPECT_EQ(failure(pw(n(0), n(-1)), n(3)), LimitErrorKind::NoRule);
}

TEST_F(LimitFixture, InfinityPointsAreRecognisedByDomainAndShape) {
  EXPECT_TRUE(is_pos_infinity_point(pool, pool.symbol("∞", Domain::Real)));
  EXPECT_FALSE(is_pos_infinity_point(pool, pool.symbol("∞", Domain::Integer)));
  EXPECT_TRUE(is_neg_infinity_point(pool, mul({inf, n(-1)})));
  EXPECT_FALSE(is_neg_infinity_point(pool, mul({n(-2), inf})));
  const ExprId int_inf = pool.symbol("∞", Domain::Integer);
  EXPECT_EQ(lim(add({x, n(1)}), int_inf), add({int_inf, n(1)}));
}

TEST_F(LimitFixture, SplitFractionAndFlattenPowers) {
  auto [num, den] = split_fraction(pool, inv(x));
  EXPECT_EQ(num, n(1));
  EXPECT_EQ(den, pw(x, n(1)));
  std::tie(num, den) = split_fraction(pool, pw(x, big("-4294967295")));
  EXPECT_EQ(den, pw(x, big("4294967295")));
  std::tie(num, den) = split_fraction(pool, pw(x, big("-4294967296")));
  EXPECT_EQ(num, pw(x, big("-4294967296")));
  EXPECT_EQ(den, n(1));
  EXPECT_EQ(flatten_powers(pool, pw(pw(x, n(-1)), n(2))), pw(x, n(-2)));
  EXPECT_EQ(flatten_powers(pool, pw(pw(x, n(-1)), q(1, 2))), pw(pw(x, n(-1)), q(1, 2)));
}

TEST_F(LimitFixture, MonomialsInTheNewVariableLeaveNoSumInTheCoefficient) {
  const ExprId w = sym("w");
  const auto m = monomial_in(pool, mul({x, pw(w, n(-2))}), w, nullptr);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->first, x);
  EXPECT_EQ(m->second, BigRat(BigInt(-2), BigInt(1)));
  EXPECT_FALSE(monomial_in(pool, mul({w, add({n(1), w})}), w, nullptr).has_value());
}

TEST_F(LimitFixture, DepthAndNestingCaps) {
  // Each L'Hôpital step goes one level deeper: x^60/(exp(x) - Σ_{k<60} x^k/k!)
  // at 0 needs 60 of them, past the depth cap.
  std::vector<ExprId> taylor{e(x)};
  BigInt factorial(1);
  for (int k = 0; k < 60; ++k) {
    if (k > 0) factorial *= BigInt(k);
    taylor.push_back(neg(mul({pool.rational(BigInt(1), factorial), pw(x, n(k))})));
  }
  const ExprId deep = mul({pw(x, n(60)), inv(add(taylor))});
  EXPECT_EQ(failure(deep, n(0)), LimitErrorKind::RefinementDepth);
  EXPECT_EQ(gruntz_nesting_depth(), 0u);
  lim(mul({e(x), inv(e(pw(x, n(2))))}), inf);
  EXPECT_EQ(gruntz_nesting_depth(), 0u);
}

}  // namespace
}  // namespace quorvane
