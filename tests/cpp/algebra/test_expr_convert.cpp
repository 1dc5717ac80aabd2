// Expressions to dense Q[x] polynomials and rational-function pairs and back;
// the structural queries; the exact constants and their caps.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include "core/algebra/expr_constant.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/field_fixtures.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

using namespace test;

class ExprConvert : public ExprFixture {};

TEST_F(ExprConvert, ExpandedPolynomials) {
  struct Case {
    const char* name;
    ExprId e;
    std::optional<QPoly> want;
  };
  const Case cases[] = {
      {"3x^2 + x/2 - 1", add({mul({n(3), pw(x, n(2))}), mul({q(1, 2), x}), n(-1)}), qp({"-1", "1/2", "3"})},
      {"x - x", add({x, mul({n(-1), x})}), QPoly{}},
      {"(x + 1)^2", pw(add({x, n(1)}), n(2)), std::nullopt},
      {"x·x as one product", mul({x, x}), std::nullopt},
      {"2^3·x", mul({pw(n(2), n(3)), x}), qp_int({0, 8})},
      {"2^-2", pw(n(2), n(-2)), qp({"1/4"})},
      {"x^0", pw(x, n(0)), qp_int({1})},
      {"y", y, std::nullopt},
      {"1.5 as a float", pool.float_(1.5, 53), std::nullopt},
      // An integer past 64 bits is a number like 2^70/3 (it once ended
      // rational integration of 1/(x^2 + 2^63)).
      {"2^70", pool.integer(BigInt::pow(BigInt(2), 70)), QPoly{rat("1180591620717411303424")}},
      {"2^70/3", pool.rational(BigInt::pow(BigInt(2), 70), BigInt(3)), QPoly{rat("1180591620717411303424/3")}},
      {"x + (x + 2·(x + 1))", add({x, add({x, mul({n(2), add({x, n(1)})})})}), qp_int({2, 4})},
      {"y·x", mul({y, x}), std::nullopt},
      {"x^-1", pw(x, n(-1)), std::nullopt},
      {"sin(2)·x", mul({pool.func("sin", {n(2)}), x}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<QPoly> got = expr_to_qpoly(pool, c.e, x);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) { EXPECT_EQ(*got, *c.want) << qpoly_text(*got); }
  }
  // The accumulator gains the polynomial; a failure leaves it as it was.
  QPoly acc = qp_int({1, 1});
  EXPECT_TRUE(collect_qpoly_terms(pool, pw(x, n(3)), x, acc));
  EXPECT_EQ(acc, qp_int({1, 1, 0, 1}));
  EXPECT_FALSE(collect_qpoly_terms(pool, add({x, y}), x, acc));
  EXPECT_EQ(acc, qp_int({1, 1, 0, 1}));
}

TEST_F(ExprConvert, PolynomialsBackToExpressions) {
  EXPECT_EQ(qpoly_to_expr(pool, QPoly{}, x), n(0));
  EXPECT_EQ(qpoly_to_expr(pool, qp_int({0, 0}), x), n(0));
  EXPECT_EQ(qpoly_to_expr(pool, qp_int({0, 1}), x), x);
  EXPECT_EQ(qpoly_to_expr(pool, qp_int({5}), x), n(5));
  EXPECT_EQ(qpoly_to_expr(pool, qp({"1/2"}), x), q(1, 2));
  EXPECT_EQ(qpoly_to_expr(pool, qp_int({1, -2, 3}), x), add({n(1), mul({n(-2), x}), mul({n(3), pw(x, n(2))})}));
  EXPECT_EQ(rational_to_expr(pool, rat(6, 3)), n(2));
  // expression → polynomial → expression is the identity on the canonical
  // forms, and polynomial → expression → polynomial on every polynomial.
  RandomRationals r(8);
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE("seed 8, trial " + std::to_string(trial));
    const QPoly p = r.poly(static_cast<int>(r.rng()() % 9) - 1);
    const ExprId e = qpoly_to_expr(pool, p, x);
    ASSERT_EQ(expr_to_qpoly(pool, e, x), p);
    EXPECT_EQ(qpoly_to_expr(pool, *expr_to_qpoly(pool, e, x), x), e);
  }
}

TEST_F(ExprConvert, RationalFunctionPairs) {
  std::optional<QRatFnPair> f = expr_to_ratfn(pool, pw(add({x, n(-1)}), n(-1)), x);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->numerator, qp_int({1}));
  EXPECT_EQ(f->denominator, qp_int({-1, 1}));
  f = expr_to_ratfn(pool, mul({pw(x, n(2)), pw(x, n(-1))}), x);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->numerator, qp_int({0, 0, 1}));
  EXPECT_EQ(f->denominator, qp_int({0, 1}));
  f = expr_to_ratfn(pool, n(0), x);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->numerator, qp_int({0}));
  EXPECT_FALSE(expr_to_ratfn(pool, pw(n(0), n(-1)), x).has_value());
  EXPECT_FALSE(expr_to_ratfn(pool, pool.func("sqrt", {x}), x).has_value());
  EXPECT_FALSE(expr_to_ratfn(pool, pw(n(2), q(1, 2)), x).has_value());
  EXPECT_FALSE(expr_to_ratfn(pool, add({x, y}), x).has_value());
  // Random rational expressions in x: the pair has the expression's value.
  std::mt19937_64 rng(12);
  RandomRationals r(13);
  int checked = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("seed 12, trial " + std::to_string(trial));
    const ExprId e = testing::random_expr(pool, rng, {x}, 4);
    const BigRat at = r.nonzero(10);
    std::optional<BigRat> want = testing::exact_eval(pool, e, {{x, at}});
    std::optional<QRatFnPair> pair = expr_to_ratfn(pool, e, x);
    if (!want || !pair) continue;
    BigRat n, d;
    for (size_t k = pair->numerator.size(); k-- > 0;) n = n * at + pair->numerator[k];
    for (size_t k = pair->denominator.size(); k-- > 0;) d = d * at + pair->denominator[k];
    if (d.is_zero()) continue;
    EXPECT_EQ(n / d, *want);
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

// The fault mended: x inside a Piecewise, Predicate, quantifier, BigO or
// RootSum is seen (the kernel's dependence, core/kernel/dependence.hpp), so
// no such node is taken for a constant coefficient.
TEST_F(ExprConvert, QueriesSeeEveryNodeKind) {
  const ExprId cond = pool.lt(x, n(0));
  const ExprId holders[] = {
      pool.piecewise({{cond, n(1)}}, n(2)),
      pool.piecewise({{pool.lt(y, n(0)), x}}, n(2)),
      pool.piecewise({{pool.lt(y, n(0)), n(1)}}, x),
      cond,
      pool.forall(x, pool.gt(y, n(0))),
      pool.exists(y, pool.gt(x, y)),
      pool.big_o(pw(x, n(3))),
      pool.root_sum(add({pw(y, n(2)), x}), y, y),
      mul({n(3), pool.func("f", {pool.big_o(x)})}),
  };
  for (ExprId h : holders) {
    EXPECT_FALSE(expr_to_qpoly(pool, mul({h, n(2)}), x).has_value());
  }
  // Splitting a product: a factor that hides x stays on the dependent side.
  const ExprId pw = pool.piecewise({{cond, n(1)}}, n(2));
  EXPECT_EQ(split_constant_factor(pool, mul({n(3), y, pw}), x), std::pair(mul({n(3), y}), pw));
}

TEST_F(ExprConvert, ConstantsAndSplits) {
  EXPECT_FALSE(eval_rational_constant(pool, add({n(2), n(3)})).has_value());
  EXPECT_EQ(eval_rational_constant(pool, pw(n(0), n(0))), rat(1));
  EXPECT_FALSE(eval_rational_constant(pool, pw(n(0), n(-1))).has_value());
  EXPECT_EQ(eval_rational_constant(pool, pw(n(2), n(-3))), rat(1, 8));
  EXPECT_EQ(eval_rational_constant(pool, mul({q(2, 3), n(-3), pw(q(1, 2), n(2))})), rat(-1, 2));
  EXPECT_FALSE(eval_rational_constant(pool, pool.float_(2.0, 53)).has_value());
  EXPECT_EQ(split_constant_factor(pool, mul({n(3), y, x}), x), std::pair(mul({n(3), y}), x));
  EXPECT_EQ(split_constant_factor(pool, x, x), std::pair(n(1), x));
  EXPECT_EQ(split_constant_factor(pool, n(5), x), std::pair(n(5), n(1)));
  const ExprId z = pool.symbol("z", Domain::Real);
  EXPECT_EQ(split_constant_factor(pool, mul({x, y}), z), std::pair(mul({x, y}), n(1)));
  const ExprId xy = mul({x, y});
  EXPECT_EQ(split_constant_factor(pool, xy, x), std::pair(y, x));
  EXPECT_EQ(split_constant_factor(pool, mul({x, pool.func("sin", {x})}), x).first, n(1));
}

// The fault mended: a constant factor nested in a product, or inside an
// Integer power of one, hid from split_constant_factor, so the log-derivative
// rule and the exponential case refused c·x/((x² + 1)·log(x² + 1)) in some
// interning orders only.
TEST_F(ExprConvert, FlattenProductReachesNestedConstants) {
  const ExprId u = add({pool.pow(x, n(2)), n(1)});
  const ExprId nested = mul({mul({x, y}), pool.pow(u, n(-1))});
  EXPECT_EQ(split_constant_factor(pool, flatten_product(pool, nested), x),
            std::pair(y, mul({x, pool.pow(u, n(-1))})));
  const ExprId inverse = pool.pow(mul({y, x}), n(-2));
  EXPECT_EQ(split_constant_factor(pool, flatten_product(pool, inverse), x),
            std::pair(pool.pow(y, n(-2)), pool.pow(x, n(-2))));
  // Nothing nested: the same node; non-commuting factors keep their power.
  EXPECT_EQ(flatten_product(pool, mul({x, y})), mul({x, y}));
  EXPECT_EQ(flatten_product(pool, x), x);
  const ExprId a = pool.symbol("A", Domain::Complex, false);
  const ExprId b = pool.symbol("B", Domain::Complex, false);
  const ExprId ab = pool.pow(mul({a, b}), n(-1));
  EXPECT_EQ(flatten_product(pool, ab), ab);
  EXPECT_EQ(flatten_product(pool, mul({a, mul({b, a})})), mul({a, b, a}));
}

// The fault mended: large exponents are powered by squaring with shortcuts
// for 0 and ±1 and refused beyond the cap, never attempted.
TEST_F(ExprConvert, LargeExponents) {
  const ExprId huge = pool.integer(*BigInt::from_string("1000000000000000000"));
  const ExprId most_negative = pool.integer_i64(INT64_MIN);
  EXPECT_EQ(eval_rational_constant(pool, pw(n(1), huge)), rat(1));
  EXPECT_EQ(eval_rational_constant(pool, pw(n(-1), huge)), rat(1));
  EXPECT_EQ(eval_rational_constant(pool, pw(n(-1), most_negative)), rat(1));
  EXPECT_EQ(eval_rational_constant(pool, pw(n(0), huge)), rat(0));
  EXPECT_THROW(eval_rational_constant(pool, pw(n(2), huge)), LimitExceeded);
  EXPECT_THROW(eval_rational_constant(pool, pw(q(1, 2), most_negative)), LimitExceeded);
  // Absent when the expression has no rational value at all: nothing is tried.
  EXPECT_FALSE(eval_rational_constant(pool, mul({y, pw(n(2), huge)})).has_value());
  EXPECT_FALSE(expr_to_ratfn(pool, mul({y, pw(add({x, n(1)}), n(4000000000))}), x).has_value());
  // Degrees beyond the cap are refused.
  EXPECT_THROW(expr_to_qpoly(pool, pw(x, n(4000000000)), x), LimitExceeded);
  EXPECT_THROW(expr_to_ratfn(pool, pw(add({x, n(1)}), n(4000000000)), x), LimitExceeded);
  EXPECT_THROW(expr_to_ratfn(pool, pw(x, n(-4000000000)), x), LimitExceeded);
  EXPECT_EQ(expr_to_qpoly(pool, mul({pw(n(1), huge), x}), x), qp_int({0, 1}));
}

// Shared sub-expressions are read once: a sum doubled 200 times through
// sharing (2^200 paths) and a chain of 100000 nested sums convert at once,
// without recursion.
TEST_F(ExprConvert, SharedAndDeepExpressions) {
  ExprId doubled = add({x, n(1)});
  for (int k = 0; k < 200; ++k) doubled = add({doubled, doubled});
  const BigRat two_200(BigInt::pow(BigInt(2), 200));
  EXPECT_EQ(expr_to_qpoly(pool, doubled, x), (QPoly{two_200, two_200}));
  std::optional<QRatFnPair> f = expr_to_ratfn(pool, doubled, x);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->numerator, (QPoly{two_200, two_200}));
  ExprId chain = x;
  for (int k = 0; k < 100000; ++k) chain = add({chain, n(1)});
  EXPECT_EQ(expr_to_qpoly(pool, chain, x), qp_int({100000, 1}));
  ExprId product = q(1, 2);
  for (int k = 0; k < 100000; ++k) product = mul({product, n(1)});
  EXPECT_EQ(eval_rational_constant(pool, product), rat(1, 2));
  // A product squared level by level outgrows the cap: refused, not built.
  ExprId square = add({x, n(3)});
  for (int k = 0; k < 64; ++k) square = mul({square, square});
  EXPECT_THROW(expr_to_ratfn(pool, square, x), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
