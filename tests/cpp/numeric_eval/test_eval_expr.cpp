#include "core/numeric_eval/eval_expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/base/contract.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class EvalExpr : public test::ExprFixture {
 protected:
  std::optional<double> at(ExprId e, double xv) { return eval_expr(e, {{x, xv}}, pool); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows: expression, x, expected (nullopt: absent; NaN compares as NaN).
TEST_F(EvalExpr, ValueRules) {
  const ExprId big = pool.integer(*BigInt::from_string("9007199254740995"));  // 2^53 + 3
  const std::vector<std::tuple<ExprId, double, std::optional<double>>> t = {
      {x, 2.0, 2.0},
      {pool.add({x, n(1)}), 2.0, 3.0},
      {y, 2.0, std::nullopt},
      {pool.add({x, y}), 2.0, std::nullopt},
      {big, 0.0, 9007199254740994.0},  // truncation toward zero
      {pool.rational(BigInt(1), BigInt(3)), 0.0, 1.0 / 3.0},
      // Parts beyond the double range would give inf / inf or inf / 1e300.
      {pool.rational(*BigInt::from_string("1" + std::string(310, '0')), *BigInt::from_string("1" + std::string(308, '0') + "1")), 0.0, 10.0},
      {pool.rational(*BigInt::from_string("1" + std::string(310, '0')), *BigInt::from_string("1" + std::string(299, '0') + "1")), 0.0, 1e10},
      {pool.rational(BigInt(1), *BigInt::from_string("1" + std::string(400, '0'))), 0.0, 0.0},
      {pool.float_(0.1, 53), 0.0, 0.1},
      {pool.pow(x, n(3)), 2.0, 8.0},
      {pool.pow(x, pool.rational(BigInt(1), BigInt(2))), 9.0, 3.0},
      {fn("sqrt", {x}), -1.0, kNaN},  // a result, not an absence
      {fn("log", {x}), 0.0, -INFINITY},
      {fn("gamma", {x}), 5.0, 24.0},
      {fn("gamma", {x}), 0.5, std::sqrt(M_PI)},
      {fn("abs", {x}), -0.0, 0.0},
      {fn("sinh", {x}), 1.0, std::sinh(1.0)},
      {fn("erfc", {x}), 3.0, std::erfc(3.0)},
      {fn("floor", {x}), -0.5, -1.0},
      {fn("atan2", {x, n(2)}), 1.0, std::atan2(1.0, 2.0)},
      {fn("max", {x, n(2)}), 1.0, 2.0},
      {fn("EllipticE", {x}), 2.0, kNaN},  // outside the domain: NaN, not absent
      {fn("max", {x}), 1.0, std::nullopt},  // a count the row does not take
      {fn("sin", {x, x}), 1.0, std::nullopt},
      {fn("sin", {}), 1.0, std::nullopt},
      {pool.big_o(x), 1.0, std::nullopt},
      {pool.forall(x, x), 1.0, std::nullopt},
      {pool.root_sum(x, x, x), 1.0, std::nullopt},
      {pool.gt(x, n(1)), 2.0, 1.0},
      {pool.gt(x, n(1)), 0.0, 0.0},
      {pool.gt(x, y), 2.0, std::nullopt},
      {pool.lt(n(2), n(3)), kNaN, 1.0},  // decided without the bindings
      {pool.pred_ne(x, x), kNaN, 1.0},
      {pool.pred_eq(x, x), kNaN, 0.0},
  };
  for (const auto& [e, xv, expected] : t) {
    std::optional<double> got = at(e, xv);
    const std::string what = to_plain(pool, e) + " at " + std::to_string(xv);
    ASSERT_EQ(got.has_value(), expected.has_value()) << what;
    if (!got) continue;
    if (std::isnan(*expected)) {
      EXPECT_TRUE(std::isnan(*got)) << what;
    } else {
      EXPECT_DOUBLE_EQ(*got, *expected) << what;
    }
  }
  // The sum starts at +0.0.
  std::optional<double> z = eval_expr(pool.add({x, y}), {{x, -0.0}, {y, -0.0}}, pool);
  EXPECT_FALSE(std::signbit(*z));
  // A binding for a non-symbol has no effect.
  ExprId s = pool.add({x, n(1)});
  EXPECT_EQ(eval_expr(s, {{x, 1.0}, {s, 100.0}}, pool), 2.0);
}

TEST_F(EvalExpr, PiecewiseAndConditions) {
  ExprId p = pool.symbol("p", Domain::Real);
  ExprId und = pool.gt(x, y);  // y never bound: undecided
  ExprId pos = pool.gt(x, n(0));
  ExprId neg = pool.lt(x, n(0));
  auto pw = [&](ExprId c) { return pool.piecewise({{c, n(1)}}, n(2)); };
  const std::vector<std::tuple<const char*, ExprId, double, std::optional<double>>> t = {
      {"true branch", pw(pos), 3.0, 1.0},
      {"default", pw(pos), -3.0, 2.0},
      {"condition on a call", pw(pool.gt(fn("sin", {x}), n(0))), 1.0, 1.0},
      {"undecided", pw(und), 1.0, std::nullopt},
      {"non-predicate condition", pw(p), 1.0, std::nullopt},
      {"constant condition", pw(pool.lt(n(2), n(3))), kNaN, 1.0},
      {"empty And", pw(pool.pred_and({})), 0.0, 1.0},
      {"empty Or", pw(pool.pred_or({})), 0.0, 2.0},
      {"And stops at false", pw(pool.pred_and({neg, und})), 1.0, 2.0},
      {"And undecided first", pw(pool.pred_and({und, neg})), 1.0, std::nullopt},
      {"Or stops at true", pw(pool.pred_or({pos, und})), 1.0, 1.0},
      {"Or undecided first", pw(pool.pred_or({und, pos})), 1.0, std::nullopt},
      {"Not", pw(pool.pred_not(neg)), 1.0, 1.0},
      {"Not undecided", pw(pool.pred_not(und)), 1.0, std::nullopt},
      {"True", pw(pool.pred_true()), 0.0, 1.0},
      {"False", pw(pool.pred_false()), 0.0, 2.0},
      {"second branch", pool.piecewise({{neg, n(1)}, {pos, n(5)}}, n(2)), 1.0, 5.0},
      {"predicate as value", pool.add({pos, pos}), 1.0, 2.0},
  };
  for (const auto& [what, e, xv, expected] : t) EXPECT_EQ(at(e, xv), expected) << what;
  // Later branches and arguments are not looked at once the answer is known.
  ExprId broken = pool.predicate(PredicateKind::Lt, {});
  EXPECT_EQ(at(pool.piecewise({{pos, n(1)}}, pool.add({broken})), 1.0), 1.0);
  EXPECT_EQ(at(pw(pool.pred_and({neg, broken})), 1.0), 2.0);
}

// Relations between numbers are decided exactly by the constant evaluation
// before any conversion to double, where these would compare equal.
TEST_F(EvalExpr, ConstantRelationsAreExact) {
  const ExprId big = pool.integer(*BigInt::from_string("100000000000000000000"));
  const ExprId big1 = pool.integer(*BigInt::from_string("100000000000000000001"));
  const ExprId huge = pool.integer(*BigInt::from_string("1" + std::string(400, '0')));
  const ExprId inf = pool.float_(std::numeric_limits<double>::infinity(), 53);
  auto pw = [&](ExprId c) { return pool.piecewise({{c, n(1)}}, n(2)); };
  const std::vector<std::tuple<const char*, ExprId, double>> t = {
      {"big integers", pw(pool.gt(big1, big)), 1.0},
      {"big integers equal", pw(pool.predicate(PredicateKind::Eq, {big1, big})), 2.0},
      {"infinity above a huge integer", pw(pool.gt(inf, huge)), 1.0},
      {"as a value", pool.predicate(PredicateKind::Ne, {big1, big}), 1.0},
      {"inside And", pw(pool.pred_and({pool.lt(big, big1), pool.gt(x, n(0))})), 1.0},
  };
  for (const auto& [what, e, expected] : t) EXPECT_EQ(at(e, 1.0), expected) << what;
}

TEST_F(EvalExpr, MalformedPredicatesAreContractViolations) {
  const std::vector<std::pair<ExprId, std::string>> t = {
      {pool.predicate(PredicateKind::Lt, {}), "index out of bounds: the len is 0 but the index is 0"},
      {pool.predicate(PredicateKind::Ge, {n(1)}), "index out of bounds: the len is 1 but the index is 1"},
      {pool.predicate(PredicateKind::Not, {}), "index out of bounds: the len is 0 but the index is 0"},
  };
  for (const auto& [e, message] : t) {
    try {
      at(e, 1.0);
      ADD_FAILURE() << to_plain(pool, e);
    } catch (const ContractViolation& c) {
      EXPECT_EQ(std::string(c.what()), message);
    }
  }
}

// Random expressions over sums, products, powers and functions, evaluated
// against the C library directly.
TEST_F(EvalExpr, AgreesWithDirectArithmeticOnRandomPoints) {
  const unsigned seed = 20261214;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> point(0.1, 3.0);
  ExprId e = pool.add({pool.mul({pool.rational(BigInt(3), BigInt(4)), pool.pow(x, n(3))}),
                       pool.mul({n(-2), fn("sin", {pool.mul({x, y})})}),
                       fn("exp", {pool.mul({n(-1), y})}), fn("log", {pool.add({x, y})}),
                       pool.pow(fn("sqrt", {x}), pool.float_(1.5, 53)), fn("cos", {fn("tan", {y})})});
  for (int i = 0; i < 200; ++i) {
    const double xv = point(rng), yv = point(rng);
    const double direct = 0.0 + 0.75 * std::pow(xv, 3.0) + -2.0 * std::sin(xv * yv) + std::exp(-1.0 * yv) +
                          std::log(xv + yv) + std::pow(std::sqrt(xv), 1.5) + std::cos(std::tan(yv));
    std::optional<double> got = eval_expr(e, {{x, xv}, {y, yv}}, pool);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(*got, direct, 1e-12 * (1 + std::fabs(direct))) << "seed " << seed << " x=" << xv << " y=" << yv;
  }
}

// 60 rounds of e = e * e: 2^60 paths but 62 distinct nodes; memoised by id,
// also when the value is absent.
TEST_F(EvalExpr, SharedSquaresEvaluateOncePerNode) {
  ExprId e = pool.add({x, n(0)});
  ExprId u = pool.add({y, n(0)});
  for (int i = 0; i < 60; ++i) {
    e = pool.mul({e, e});
    u = pool.mul({u, u});
  }
  EXPECT_EQ(at(e, 1.0), 1.0);
  EXPECT_EQ(at(e, -1.0), 1.0);
  EXPECT_EQ(at(u, 1.0), std::nullopt);
  // Conditions and Piecewise values are shared the same way.
  ExprId c = pool.gt(x, n(0));
  ExprId v = x;
  for (int i = 0; i < 60; ++i) {
    c = pool.pred_and({c, c});
    v = pool.piecewise({{c, pool.add({v, v})}}, n(-1));
  }
  EXPECT_EQ(at(v, 1.0), std::ldexp(1.0, 60));
  EXPECT_EQ(at(v, -1.0), -1.0);
}

TEST_F(EvalExpr, DeepSumIsIterative) {
  ExprId e = x;
  for (int i = 0; i < 100000; ++i) e = pool.add({e, n(1)});
  EXPECT_EQ(at(e, 0.5), 100000.5);
}

// PointValues keeps every node's value from one expression to the next: the
// levels of a chain 10^5 deep asked from the top down cost the chain once,
// and each value is eval_expr's.
TEST_F(EvalExpr, PointValuesKeepNodeValuesAcrossExpressions) {
  std::vector<ExprId> levels{x};
  for (int i = 0; i < 100000; ++i) levels.push_back(fn("sin", {pool.add({levels.back(), n(1)})}));
  PointValues values(pool, {{x, 0.25}});
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) ASSERT_TRUE(values.value(*it).has_value());
  for (size_t i = 0; i < levels.size(); i += 9973) EXPECT_EQ(values.value(levels[i]), at(levels[i], 0.25)) << i;
  // A symbol bound later has its value where it was not evaluated before;
  // one evaluated unbound stays without one.
  EXPECT_EQ(values.value(pool.add({x, y})), std::nullopt);
  values.bind(y, 2.0);
  values.bind(z, 2.0);
  EXPECT_EQ(values.value(pool.mul({x, z})), 0.5);
  EXPECT_EQ(values.value(pool.mul({x, y})), std::nullopt);
}

}  // namespace
}  // namespace quorvane
