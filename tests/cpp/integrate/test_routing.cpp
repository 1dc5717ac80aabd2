// The routing tests of the driver: needs_exp_case, needs_log_case, the
// radical tests, find_tower_radical and the route they make together.
#include <gtest/gtest.h>

#include "core/integrate/risch/tower_radical.hpp"
#include "core/integrate/routing.hpp"
#include "tests/cpp/integrate/integrate_fixture.hpp"

namespace quorvane {
namespace {

using testing::IntegrateTest;

TEST_F(IntegrateTest, NeedsExpCaseFlagsWhatTheRulesCannotDoBesideAnExponential) {
  const ExprId half = pool.rational_i32(1, 2);
  struct Case {
    ExprId f;
    bool needs;
  };
  const Case cases[] = {
      {e("exp(x)/x"), true},                       // a negative power
      {e("x^2*exp(x)"), true},                     // degree 2
      {e("exp(x^2)"), true},                       // a non-linear argument
      {e("exp(sin(x))"), true},
      {e("x*exp(x)"), false},                      // the rules' x·exp(x)
      {pool.mul({n(2), x, e("exp(x)")}), false},
      {e("2*x*exp(x)"), true},                     // the parser's (2·x)·exp(x): 2·x is not x
      {e("3*exp(2*x + 1)"), false},                // the rules' exp of a linear argument
      {e("exp(2)*x^5"), false},                    // exp of a constant
      {pool.mul({e("x + 1"), e("exp(x)")}), true},  // degree 1 but not x: not the rules' shape
      {pool.mul({pool.pow(x, half), e("exp(x)")}), true},  // a radical of x
      {e("sin(exp(x^2))"), false},                 // arguments of other calls are not searched
      {e("x + exp(x^3)"), true},                   // through sums
      {pool.pow(e("exp(x^2)"), n(2)), true},       // through powers
  };
  for (const Case& c : cases) EXPECT_EQ(needs_exp_case(pool, c.f, x), c.needs) << text(c.f);
}

TEST_F(IntegrateTest, NeedsLogCaseFlagsPowersAndProductsOfLogarithms) {
  struct Case {
    ExprId f;
    bool needs;
  };
  const Case cases[] = {
      {e("log(x)/x"), true},
      {e("log(x)^2"), true},
      {e("x*log(x)"), true},
      {e("log(2)^2*x"), false},  // log(2) is a constant
      {e("3*log(x)"), false},
      {e("log(x)"), false},
      {e("1/log(x)"), false},
      {pool.pow(e("log(x)"), n(-3)), false},
      {pool.mul({pw(x, -1), pw(e("log(x)"), -1)}), false},  // 1/(x·log(x)) as a product of powers
      {e("x + log(x)^3"), true},
      {e("sin(log(x)^2)"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_log_case(pool, c.f, x), c.needs) << text(c.f);
}

// The fault this pins: any sqrt call or Rational power, a constant one
// included, sent the integrand to the algebraic dispatcher, so
// (x + sqrt(2) + sqrt(3))·exp(x) never reached the exponential case.
TEST_F(IntegrateTest, OnlyRadicalsOfTheVariableGoToTheAlgebraicDispatcher) {
  const ExprId third = pool.rational_i32(1, 3);
  const ExprId quarter = pool.rational_i32(1, 4);
  const ExprId cbrt_x = pool.func("cbrt", {x});
  struct Case {
    ExprId f;
    bool variable_radical;
    bool radical_of_var;
  };
  const Case cases[] = {
      {e("sqrt(x)"), true, true},
      {e("sqrt(2)*x"), false, false},
      {pool.mul({pool.pow(n(4), quarter), x}), false, false},
      {pool.pow(e("x + 1"), third), true, true},
      {e("sin(sqrt(x))"), true, false},  // inside a call: the dispatcher's test only
      {e("sin(sqrt(2))"), false, false},
      {pool.pow(x, e("sqrt(x)")), false, false},  // an exponent is not searched
      {pool.func("sqrt", {x, n(2)}), true, false},
      {e("x^2 + 1"), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_integrand(pool, c.f, x).variable_radical, c.variable_radical) << text(c.f);
    EXPECT_EQ(has_radical_of_var(pool, c.f, x), c.radical_of_var) << text(c.f);
  }
  EXPECT_TRUE(has_cbrt_of_var(pool, cbrt_x, x));
  EXPECT_TRUE(has_cbrt_of_var(pool, pool.mul({n(2), pool.func("sin", {cbrt_x})}), x));
  EXPECT_TRUE(has_cbrt_of_var(pool, pw(cbrt_x, 2), x));
  EXPECT_FALSE(has_cbrt_of_var(pool, pool.func("cbrt", {n(2)}), x));
  EXPECT_FALSE(has_cbrt_of_var(pool, pool.func("atan2", {cbrt_x, n(1)}), x));

  const ExprId sum = pool.add({x, e("sqrt(2)"), e("sqrt(3)")});
  const ExprId shifted = pool.mul({sum, e("exp(x)")});
  EXPECT_EQ(classify_integrand(pool, shifted, x).route(), IntegrationRoute::RischTower);
  EXPECT_EQ(classify_integrand(pool, pool.mul({e("sqrt(2)"), x}), x).route(), IntegrationRoute::Elementary);
  EXPECT_EQ(classify_integrand(pool, e("sqrt(x)"), x).route(), IntegrationRoute::Algebraic);
  EXPECT_EQ(classify_integrand(pool, cbrt_x, x).route(), IntegrationRoute::Algebraic);
  EXPECT_EQ(classify_integrand(pool, e("sqrt(x)*exp(x)"), x).route(), IntegrationRoute::RischTower);
  EXPECT_EQ(classify_integrand(pool, e("sqrt(log(x))"), x).route(), IntegrationRoute::RischTower);
  EXPECT_EQ(classify_integrand(pool, e("1/(x^2 + 1)"), x).route(), IntegrationRoute::Elementary);
}

TEST_F(IntegrateTest, FindTowerRadicalWantsExactlyOneRadicalOverAGenerator) {
  const ExprId log_x = e("log(x)");
  const ExprId three_halves = pool.rational_i32(3, 2);
  const ExprId shifted = e("exp(x) + 1");
  const auto found = [&](ExprId f) { return find_tower_radical(pool, f, x); };

  EXPECT_EQ(found(e("sqrt(log(x))/x")), (TowerRadical{2, log_x}));
  // The same radical twice is one.
  EXPECT_EQ(found(pool.mul({e("sqrt(log(x))"), pool.pow(log_x, three_halves)})), (TowerRadical{2, log_x}));
  EXPECT_EQ(found(pool.pow(shifted, pool.rational_i32(1, 3))), (TowerRadical{3, shifted}));
  EXPECT_EQ(found(pool.func("cbrt", {shifted})), (TowerRadical{3, shifted}));
  EXPECT_FALSE(found(pool.add({e("sqrt(exp(x) + 1)"), pool.func("cbrt", {shifted})})));  // two radicals
  EXPECT_FALSE(found(e("sqrt(x)")));                                                       // no generator
  EXPECT_FALSE(found(e("sin(sqrt(log(x)))")));  // arguments of calls are not entered
  EXPECT_TRUE(found(e("sqrt(exp(x) + log(x))")));
}

// Every route reads one classification: a chain of sums and products each
// used twice (a DAG of tree size 2^100000) is read node by node, without
// recursion, and a generator at its bottom reaches the top.
TEST_F(IntegrateTest, OneClassificationReadsASharedChainOnce) {
  ExprId g = e("log(x)^2");
  for (int i = 0; i < 100000; ++i) g = pool.add({pool.mul({g, g}), x});
  const IntegrandClass c = classify_integrand(pool, g, x);
  EXPECT_TRUE(c.needs_log_case);
  EXPECT_TRUE(c.has_generator);
  EXPECT_EQ(c.route(), IntegrationRoute::RischTower);
}

}  // namespace
}  // namespace quorvane
