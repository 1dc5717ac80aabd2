/*
 * Checks how constant predicates are decided as true, false or unknown, and how number nodes are
 * turned into doubles. The tests build expressions in the fixture's pool and pass their ids to
 * eval_const or numeric_value. Relations between numbers must be decided exactly, connectives read
 * their operands in order, and a symbol leaves the answer open. A relation that lacks an operand
 * it needs raises a contract violation instead of giving an answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/kernel/eval_const.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class EvalConst : public test::ExprFixture {
 protected:
  // Both strings must be valid decimal integers, since the parsed values are dereferenced at once,
  // and den must not be zero.
  ExprId big_q(const char* num, const char* den) {
    return pool.rational(*BigInt::from_string(num), *BigInt::from_string(den));
  }
  // Gives 2^e + add as an Integer node; pow2(53, 1) is 9007199254740993, the first positive
  // integer that a double cannot hold.
  ExprId pow2(unsigned e, int add = 0) {
    BigInt v;
    mpz_ui_pow_ui(v.get_mutable(), 2, e);
    if (add >= 0) mpz_add_ui(v.get_mutable(), v.get(), unsigned(add));
    return pool.integer(std::move(v));
  }
};

TEST_F(EvalConst, DecidesRelationsAndConnectives) {
  // NaN is unordered: every relation with it is false except "not equal", which is true even for
  // NaN against itself.
  const ExprId nan = flt(NAN);
  const ExprId lt_x = pool.lt(x, n(1));
  const ExprId t = pool.lt(n(1), n(2));
  const ExprId fl = pool.lt(n(2), n(1));
  // Operands are read from the left, and the first one that settles or blocks the answer ends the
  // search. So "and" of {unknown, false} is Unknown although a later operand is false, while
  // {false, unknown} is False. An empty "and" is True and an empty "or" False.
  struct Case {
    const char* what;
    ExprId e;
    Truth want;
  } cases[] = {
      {"rational against float", pool.lt(q(1, 3), flt(0.5)), Truth::True},
      {"symbol operand", lt_x, Truth::Unknown},
      {"not a predicate", pool.add({x, n(1)}), Truth::Unknown},
      {"and: unknown before false", pool.pred_and({lt_x, fl}), Truth::Unknown},
      {"and: false before unknown", pool.pred_and({fl, lt_x}), Truth::False},
      {"or: unknown before true", pool.pred_or({lt_x, t}), Truth::Unknown},
      {"or: true before unknown", pool.pred_or({t, lt_x}), Truth::True},
      {"empty or", pool.pred_or({}), Truth::False},
      {"empty and", pool.pred_and({}), Truth::True},
      {"and of trues", pool.pred_and({t, t, pool.pred_true()}), Truth::True},
      {"nan != nan", pool.pred_ne(nan, nan), Truth::True},
      {"nan = nan", pool.pred_eq(nan, nan), Truth::False},
      {"nan < 1", pool.lt(nan, n(1)), Truth::False},
      {"1 >= nan", pool.ge(n(1), nan), Truth::False},
      {"not true", pool.pred_not(t), Truth::False},
      {"not unknown", pool.pred_not(lt_x), Truth::Unknown},
      {"not not", pool.pred_not(pool.pred_not(t)), Truth::True},
      {"not of a non-predicate", pool.pred_not(x), Truth::Unknown},
      {"relation with a non-numeric first argument and no second", pool.predicate(PredicateKind::Lt, {x}),
       Truth::Unknown},
      // Exactness: each of these is decided wrongly through doubles.
      {"2^1100 < 2^1100 + 1", pool.lt(pow2(1100), pow2(1100, 1)), Truth::True},
      {"(10^400+1)/10^400 > 1",
       pool.gt(big_q(("1" + std::string(399, '0') + "1").c_str(), ("1" + std::string(400, '0')).c_str()), n(1)),
       Truth::True},
      {"0.1 (binary) = 1/10", pool.pred_eq(flt(0.1), q(1, 10)), Truth::False},
      {"0.1 (binary) > 1/10", pool.gt(flt(0.1), q(1, 10)), Truth::True},
      {"2^53 + 1 > float 2^53", pool.gt(pow2(53, 1), flt(9007199254740992.0)), Truth::True},
      {"0.5 = 1/2", pool.pred_eq(flt(0.5), q(1, 2)), Truth::True},
      {"float precisions compare exactly", pool.lt(flt(0.1, 24), flt(0.1, 53)), Truth::False},
      {"inf > 10^400", pool.gt(flt(INFINITY), big(("1" + std::string(400, '0')).c_str())), Truth::True},
      {"-inf < -10^400", pool.lt(flt(-INFINITY), pool.integer(*BigInt::from_string("-1" + std::string(400, '0')))),
       Truth::True},
      {"-0 = 0", pool.pred_eq(flt(-0.0), n(0)), Truth::True},
      {"integer against rational", pool.le(n(-2), q(-3, 2)), Truth::True},
  };
  // As doubles, 2^1100 and 2^1100 + 1 would both be infinite, and 2^53 + 1 would round to 2^53.
  // The float 0.1 is slightly above 1/10, and its 24-bit form is above the 53-bit one, so "less
  // than" is False there.
  for (const auto& c : cases) EXPECT_EQ(eval_const(pool, c.e), c.want) << c.what;
}

TEST_F(EvalConst, OrderIsConsistentOnRandomNumbers) {
  // Exactly one of <, =, > holds, and a < b exactly when b > a.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> small(-6, 6);
  auto random_number = [&]() -> ExprId {
    switch (rng() % 3) {
      case 0: return n(small(rng));
      case 1: {
        int d = small(rng);
        // A drawn denominator of 0 becomes 1, because the pool refuses a zero denominator.
        return q(small(rng), d == 0 ? 1 : d);
      }
      // Quarters from -1.5 to 1.5 at 2 to 61 bits often coincide with the small integers and
      // fractions above, so the equality case is drawn as well.
      default: return flt(small(rng) / 4.0, 2 + rng() % 60);
    }
  };
  for (int round = 0; round < 2000; ++round) {
    ExprId a = random_number(), b = random_number();
    int holds = (eval_const(pool, pool.lt(a, b)) == Truth::True) + (eval_const(pool, pool.pred_eq(a, b)) == Truth::True) +
                (eval_const(pool, pool.gt(a, b)) == Truth::True);
    ASSERT_EQ(holds, 1) << "round " << round;
    ASSERT_EQ(eval_const(pool, pool.lt(a, b)), eval_const(pool, pool.gt(b, a)));
    // "At most" is the opposite of "greater" only because no NaN is drawn; with a NaN both would
    // be false.
    ASSERT_EQ(eval_const(pool, pool.le(a, b)) == Truth::True, eval_const(pool, pool.gt(a, b)) == Truth::False);
  }
}

// Lt without operands fails at index 0. Ge with one number gets past the first operand and fails
// at index 1; a non-numeric first operand would have ended in Unknown before the second was read,
// as the table above shows.
TEST_F(EvalConst, MalformedPredicatesAreContractViolations) {
  struct Case {
    ExprId e;
    const char* message;
  } cases[] = {
      {pool.predicate(PredicateKind::Lt, {}), "index out of bounds: the len is 0 but the index is 0"},
      {pool.predicate(PredicateKind::Ge, {n(1)}), "index out of bounds: the len is 1 but the index is 1"},
      {pool.predicate(PredicateKind::Not, {}), "index out of bounds: the len is 0 but the index is 0"},
  };
  for (const auto& c : cases) {
    try {
      eval_const(pool, c.e);
      ADD_FAILURE() << c.message;
    } catch (const ContractViolation& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(EvalConst, DeepConnectiveNestingDoesNotRecurse) {
  ExprId e = pool.lt(n(1), n(2));
  // 200000 negations are an even number, so the truth of 1 < 2 comes out unchanged.
  for (int k = 0; k < 200000; ++k) e = pool.pred_not(e);
  EXPECT_EQ(eval_const(pool, e), Truth::True);
  ExprId a = pool.lt(x, n(0));
  // The first operand is true at each level and settles nothing, so the search must go down all
  // 100000 levels to reach the open x < 0.
  for (int k = 0; k < 100000; ++k) a = pool.pred_and({pool.pred_true(), a});
  EXPECT_EQ(eval_const(pool, a), Truth::Unknown);
}

TEST_F(EvalConst, NumericValue) {
  EXPECT_EQ(numeric_value(pool, n(-7)), -7.0);
  EXPECT_EQ(numeric_value(pool, q(1, 4)), 0.25);
  EXPECT_EQ(numeric_value(pool, flt(0.1)), 0.1);
  EXPECT_EQ(numeric_value(pool, pow2(1100)), INFINITY);
  // Integers truncate toward zero, as point evaluation converts them.
  EXPECT_EQ(numeric_value(pool, pool.integer(BigInt::from_u64((1ull << 53) + 3))), 9007199254740994.0);
  // -9007199254740995 lies midway between two doubles. Rounding to even or downwards would give
  // -9007199254740996; truncation gives -9007199254740994.
  EXPECT_EQ(numeric_value(pool, pool.integer(*BigInt::from_string("-9007199254740995"))), -9007199254740994.0);
  // Numerator and denominator each overflow a double; the quotient does not.
  auto huge = numeric_value(pool, big_q(("3" + std::string(400, '0')).c_str(), ("2" + std::string(400, '0')).c_str()));
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(*huge, 1.5);
  EXPECT_FALSE(numeric_value(pool, x).has_value());
}

}  // namespace
}  // namespace quorvane
