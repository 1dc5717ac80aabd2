#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/numeric_eval/ball_evaluator.hpp"
#include "tests/cpp/support/ball_check.hpp"
#include "core/base/contract.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

using testing_ball::holds;
using testing_ball::rat;
using Truth = BallEvaluator::Truth;

class EvaluatorTest : public test::ExprFixture {
 protected:
  ExprId one = pool.integer_i64(1);
  BallEvaluator ev{128};
};

TEST_F(EvaluatorTest, NumbersSymbolsAndFolds) {
  ev.bind(x, ArbBall::from_f64(2, 53));
  auto xb = ev.eval(x, pool);
  EXPECT_EQ(xb->prec(), 53u);
  EXPECT_TRUE(xb->is_exact());
  auto s = ev.eval(pool.add({x, one}), pool);
  EXPECT_EQ(s->prec(), 128u);
  EXPECT_EQ(s->mid_f64(), 3.0);
  EXPECT_FALSE(s->is_exact());
  EXPECT_FALSE(ev.eval(pool.mul({x, one}), pool)->is_exact());
  EXPECT_FALSE(ev.eval(y, pool).has_value());
  EXPECT_FALSE(ev.eval(pool.add({y, one}), pool).has_value());
  EXPECT_TRUE(ev.eval(pool.integer_i64(3), pool)->is_exact());
  auto third = ev.eval(pool.rational_i32(1, 3), pool);
  EXPECT_TRUE(holds(*third, rat(1, 3)));
  // A 200-bit Float keeps its bits: the ball holds the float itself, not its double.
  BigFloat f(200);
  mpfr_set_ui(f.get_mutable(), 1, MPFR_RNDN);
  mpfr_div_ui(f.get_mutable(), f.get(), 3, MPFR_RNDN);
  auto fb = ev.eval(pool.float_(BigFloat(f)), pool);
  EXPECT_TRUE(holds(*fb, f.get()));
  // Binding twice keeps the second ball.
  ev.bind(x, ArbBall::from_f64(5, 53));
  EXPECT_EQ(ev.eval(x, pool)->mid_f64(), 5.0);
}

TEST_F(EvaluatorTest, PowersAndFunctions) {
  ev.bind(x, ArbBall(0, 1, 53));
  auto sq = ev.eval(pool.pow(x, pool.integer_i64(2)), pool);
  EXPECT_EQ(sq->rad_f64(), 1.0);
  EXPECT_FALSE(ev.eval(pool.pow(x, pool.integer_i64(-1)), pool).has_value());
  // x/x at a ball holding zero has no enclosure, not [0 ± 0].
  EXPECT_FALSE(ev.eval(pool.mul({x, pool.pow(x, pool.integer_i64(-1))}), pool).has_value());
  BigInt huge = BigInt::from_u64(1);
  mpz_mul_2exp(huge.get_mutable(), huge.get(), 70);
  EXPECT_FALSE(ev.eval(pool.pow(x, pool.integer(huge)), pool).has_value());
  // A negative base to the power 1/2: no enclosure (not an internal error).
  EXPECT_FALSE(ev.eval(pool.pow(x, pool.rational_i32(1, 2)), pool).has_value());
  ev.bind(y, ArbBall::from_f64(4, 53));
  auto root = ev.eval(pool.pow(y, pool.rational_i32(1, 2)), pool);
  EXPECT_TRUE(root->contains(2.0));
  EXPECT_EQ(root->prec(), 53u);
  EXPECT_TRUE(ev.eval(pool.func("sin", {x}), pool).has_value());
  // Every function with a ball enclosure in the table is enclosed: tan over
  // [-1, 1] (no pole), abs and sinh alike; tan over a ball holding π/2 is not.
  for (const char* name : {"tan", "abs", "sinh", "cosh", "tanh", "atan", "erf", "erfc", "floor", "ceil"}) {
    auto b = ev.eval(pool.func(name, {x}), pool);
    EXPECT_TRUE(b && !b->has_nan()) << name;
  }
  BallEvaluator wide(128);
  wide.bind(x, ArbBall(1.5, 0.25, 53));
  EXPECT_FALSE(wide.eval(pool.func("tan", {x}), pool).has_value());
  EXPECT_FALSE(ev.eval(pool.func("sin", {x, y}), pool).has_value());
  EXPECT_FALSE(ev.eval(pool.func("log", {x}), pool).has_value());
  EXPECT_FALSE(ev.eval(pool.big_o(x), pool).has_value());
}

TEST_F(EvaluatorTest, RelationsAreDecidedOnlyWhenTheBallsSettleThem) {
  struct Case {
    PredicateKind kind;
    double am, ar, bm, br;
    Truth expected;
  };
  const Case cases[] = {
      {PredicateKind::Lt, 0, 0.1, 1, 0, Truth::True},     {PredicateKind::Lt, 0.9, 0.5, 1, 0, Truth::Unknown},
      {PredicateKind::Lt, 2, 0.1, 1, 0, Truth::False},    {PredicateKind::Lt, 1, 0, 1, 0, Truth::False},
      {PredicateKind::Le, 1, 0, 1, 0, Truth::True},       {PredicateKind::Le, 0.5, 0.5, 1, 0, Truth::True},
      {PredicateKind::Gt, 3, 1, 1, 0.5, Truth::True},     {PredicateKind::Ge, 1, 0.5, 3, 1, Truth::False},
      {PredicateKind::Eq, 1, 0, 1, 0, Truth::True},       {PredicateKind::Eq, 1, 0.1, 1, 0, Truth::Unknown},
      {PredicateKind::Eq, 1, 0.1, 2, 0.1, Truth::False},  {PredicateKind::Ne, 1, 0.1, 2, 0.1, Truth::True},
      {PredicateKind::Ne, 1, 0.1, 1.05, 0.1, Truth::Unknown}, {PredicateKind::Lt, NAN, 0, 1, 0, Truth::Unknown},
  };
  for (const Case& c : cases) {
    BallEvaluator e(128);
    e.bind(x, ArbBall(c.am, c.ar, 128));
    e.bind(y, ArbBall(c.bm, c.br, 128));
    EXPECT_EQ(e.eval_predicate(pool.predicate(c.kind, {x, y}), pool), c.expected)
        << int(c.kind) << " " << c.am << "±" << c.ar << " vs " << c.bm << "±" << c.br;
  }
  // One expression against itself is decided even for a wide ball.
  ev.bind(x, ArbBall(0, 5, 128));
  EXPECT_EQ(ev.eval_predicate(pool.le(x, x), pool), Truth::True);
  EXPECT_EQ(ev.eval_predicate(pool.lt(x, x), pool), Truth::False);
  // 1/3 against 0.333… as a double Float: different values, and the balls say so.
  EXPECT_EQ(ev.eval_predicate(pool.pred_eq(pool.rational_i32(1, 3), pool.float_(1.0 / 3.0, 53)), pool),
            Truth::False);
}

TEST_F(EvaluatorTest, ConnectivesAndPredicatesAsValues) {
  ev.bind(x, ArbBall(0.9, 0.5, 128));  // x < 1 is unknown
  ExprId unknown = pool.lt(x, one);
  ExprId yes = pool.lt(pool.integer_i64(0), one);
  ExprId no = pool.lt(one, pool.integer_i64(0));
  EXPECT_EQ(ev.eval_predicate(pool.pred_and({}), pool), Truth::True);
  EXPECT_EQ(ev.eval_predicate(pool.pred_or({}), pool), Truth::False);
  EXPECT_EQ(ev.eval_predicate(pool.pred_and({unknown, no}), pool), Truth::Unknown);
  EXPECT_EQ(ev.eval_predicate(pool.pred_and({no, unknown}), pool), Truth::False);
  EXPECT_EQ(ev.eval_predicate(pool.pred_or({unknown, yes}), pool), Truth::Unknown);
  EXPECT_EQ(ev.eval_predicate(pool.pred_not(no), pool), Truth::True);
  EXPECT_EQ(ev.eval_predicate(x, pool), Truth::Unknown);
  EXPECT_TRUE(ev.eval(yes, pool)->mid_f64() == 1.0);
  EXPECT_TRUE(ev.eval(no, pool)->mid_f64() == 0.0);
  EXPECT_FALSE(ev.eval(unknown, pool).has_value());
  // Malformed predicates are contract violations; an absent first argument answers first.
  EXPECT_THROW(ev.eval_predicate(pool.predicate(PredicateKind::Lt, {one}), pool), ContractViolation);
  EXPECT_THROW(ev.eval_predicate(pool.predicate(PredicateKind::Not, {}), pool), ContractViolation);
  EXPECT_EQ(ev.eval_predicate(pool.predicate(PredicateKind::Lt, {y}), pool), Truth::Unknown);
}

TEST_F(EvaluatorTest, PiecewiseKeepsEveryBranchThatMayApply) {
  ExprId ten = pool.integer_i64(10), twenty = pool.integer_i64(20);
  ExprId pw = pool.piecewise({{pool.lt(x, one), ten}}, twenty);
  ev.bind(x, ArbBall(0.9, 0.5, 128));  // may be below or above 1
  auto both = ev.eval(pw, pool);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->contains(10.0));
  EXPECT_TRUE(both->contains(20.0));
  ev.bind(x, ArbBall(0.5, 0.1, 128));
  auto first = ev.eval(pw, pool);
  EXPECT_TRUE(first->is_exact());
  EXPECT_EQ(first->mid_f64(), 10.0);
  ev.bind(x, ArbBall(3, 0.1, 128));
  EXPECT_EQ(ev.eval(pw, pool)->mid_f64(), 20.0);
  // Unbound x: the condition is unknown, but neither value depends on x.
  BallEvaluator unbound(128);
  auto hull = unbound.eval(pw, pool);
  ASSERT_TRUE(hull);
  EXPECT_TRUE(hull->contains(10.0) && hull->contains(20.0));
  EXPECT_FALSE(unbound.eval(pool.piecewise({{pool.lt(x, one), x}}, twenty), pool).has_value());
  // A certainly true branch ends the scan: a later unevaluable branch is not needed.
  ExprId pw2 = pool.piecewise({{pool.pred_true(), ten}, {pool.lt(y, one), pool.func("tan", {y})}}, twenty);
  EXPECT_EQ(unbound.eval(pw2, pool)->mid_f64(), 10.0);
  // A branch bound to a NaN ball bounds nothing: the hull must not shrink to
  // its midpoint and lose the default's 20.
  ev.bind(x, ArbBall(0.9, 0.5, 128));
  ev.bind(y, ArbBall(1.0, std::nan(""), 128));
  auto with_nan = ev.eval(pool.piecewise({{pool.lt(x, one), y}}, twenty), pool);
  EXPECT_TRUE(!with_nan || with_nan->has_nan() || with_nan->contains(20.0));
}

// Deep and shared expressions: a sum nested 10^5 levels and a DAG of 200
// squarings (2^200 paths) evaluate without recursion or blow-up.
TEST_F(EvaluatorTest, DeepAndSharedExpressions) {
  ev.bind(x, ArbBall(0.5, 0, 128));
  ExprId deep = x;
  for (int i = 0; i < 100000; ++i) deep = pool.add({deep, one});
  auto d = ev.eval(deep, pool);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->contains(100000.5));
  ExprId shared = pool.add({x, one});
  for (int i = 0; i < 200; ++i) shared = pool.mul({shared, shared});
  ev.bind(x, ArbBall(0, 0, 128));
  auto s = ev.eval(shared, pool);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->contains(1.0));
}

// Random polynomial expressions with rational constants: the ball of the
// expression holds the exact rational value at exact points of the bindings.
TEST_F(EvaluatorTest, RandomExpressionsHoldExactValues) {
  std::mt19937_64 rng(314);
  std::uniform_int_distribution<int> pick(0, 5), small(-9, 9), den(1, 7);
  for (int iter = 0; iter < 200; ++iter) {
    BigRat xv = rat(small(rng), static_cast<unsigned long>(den(rng)));
    BigRat yv = rat(small(rng), static_cast<unsigned long>(den(rng)));
    BallEvaluator e(96);
    e.bind(x, ArbBall::from_rational(xv, 96));
    e.bind(y, ArbBall::from_rational(yv, 96));
    // Build an expression and its exact value side by side.
    std::vector<std::pair<ExprId, BigRat>> parts{{x, xv}, {y, yv}};
    for (int step = 0; step < 8; ++step) {
      const auto& [a, av] = parts[rng() % parts.size()];
      const auto& [b, bv] = parts[rng() % parts.size()];
      ExprId id;
      BigRat v;
      switch (pick(rng)) {
        case 0:
          id = pool.add({a, b});
          mpq_add(v.get_mutable(), av.get(), bv.get());
          break;
        case 1:
          id = pool.mul({a, b});
          mpq_mul(v.get_mutable(), av.get(), bv.get());
          break;
        case 2: {
          int k = small(rng);
          BigRat c = rat(k, 3);
          id = pool.add({a, pool.rational_i32(k, 3)});
          mpq_add(v.get_mutable(), av.get(), c.get());
          break;
        }
        case 3:
          id = pool.pow(a, pool.integer_i64(3));
          mpq_mul(v.get_mutable(), av.get(), av.get());
          mpq_mul(v.get_mutable(), v.get(), av.get());
          break;
        case 4:
          if (av.is_zero()) continue;
          id = pool.pow(a, pool.integer_i64(-1));
          mpq_inv(v.get_mutable(), av.get());
          break;
        default:
          id = pool.mul({pool.integer_i64(-1), a});
          mpq_neg(v.get_mutable(), av.get());
          break;
      }
      parts.emplace_back(id, std::move(v));
    }
    for (const auto& [id, v] : parts) {
      auto b = e.eval(id, pool);
      ASSERT_TRUE(b) << "seed 314 iteration " << iter;
      ASSERT_TRUE(holds(*b, v)) << "seed 314 iteration " << iter << ": " << b->to_string();
    }
  }
}

}  // namespace
}  // namespace quorvane
