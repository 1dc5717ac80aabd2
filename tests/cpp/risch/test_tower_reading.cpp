// Expressions in x and a generator θ = exp(x) read as elements of the tower
// level Q(x)(t) through the one field reading, checked against the exact
// value of the expression at random points (θ replaced by a symbol t).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/algebra/field_reading.hpp"
#include "core/risch/tower_field.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/tower_fixtures.hpp"

namespace quorvane {
namespace {

using namespace test;

// Σ c_i(x)·t^i at (x, t), absent where a coefficient's denominator vanishes.
std::optional<BigRat> eval_tpoly(const TPoly& p, const BigRat& x, const BigRat& t) {
  BigRat v;
  for (size_t k = p.size(); k-- > 0;) {
    const BigRat den = qpoly_value(p[k].denominator(), x);
    if (den.is_zero()) return std::nullopt;
    v = v * t + qpoly_value(p[k].numerator(), x) / den;
  }
  return v;
}

TEST(TowerReading, ReadingsHaveTheExpressionsValues) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId t = pool.symbol("t", Domain::Real);
  const ExprId theta = pool.func("exp", {x});
  const ExpTowerField level(RatFn::from_poly(qp_int({1})));
  const FieldReading<ExpTowerField>::Atoms atoms{{x, TExpr::from_ratfn(RatFn::from_poly(qp_int({0, 1})))},
                                                 {theta, TExpr::theta()}};
  constexpr ReadingRules kRules{true, false, -8, 8};
  std::mt19937_64 rng(51);
  RandomRationals r(52);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 51, trial " + std::to_string(trial));
    const ExprId e = testing::random_expr(pool, rng, {x, theta}, 3);
    std::optional<TExpr> got = read_in_field(pool, e, level, kRules, &atoms);
    if (!got) continue;
    const std::map<ExprId, BigRat> at{{x, r.nonzero(5)}, {t, r.nonzero(5)}};
    std::optional<BigRat> want = testing::exact_eval(pool, testing::replace_all(pool, e, theta, t), at);
    std::optional<BigRat> num = eval_tpoly(got->numerator(), at.at(x), at.at(t));
    std::optional<BigRat> den = eval_tpoly(got->denominator(), at.at(x), at.at(t));
    if (!want || !num || !den || den->is_zero()) continue;
    EXPECT_EQ(*num / *den, *want);
    ++checked;
  }
  EXPECT_GT(checked, 80);
  // θ^-1 is 1/t; a sum holding log(x), which is no atom of this level, has no reading.
  EXPECT_EQ(read_in_field(pool, pool.pow(theta, pool.integer_i64(-1)), level, kRules, &atoms),
            *TExpr::inv(TExpr::theta()));
  EXPECT_FALSE(read_in_field(pool, pool.add({theta, pool.func("log", {x})}), level, kRules, &atoms).has_value());
}

}  // namespace
}  // namespace quorvane
