// The zero test at each strength: a table of expressions with the answer of
// every strength, where the strengths part ways (a cancellation the balls
// cannot resolve, square roots only the exact readings see through, what no
// strength decides), and random rational expressions against an exact
// evaluator. Then the one test, decide_zero: what proves zero, what proves
// nonzero, that the balls never prove zero, that size caps leave a reading
// undecided while a budget's stop ends the test, and random expressions in
// symbols against exact evaluation at random points.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>
#include <random>
#include <string>

#include "core/base/bignum.hpp"
#include "core/base/contract.hpp"
#include "core/simplify/engine.hpp"
#include "core/zero_test/zero_test.hpp"
#include "tests/cpp/support/exact_eval.hpp"
#include "tests/cpp/support/expr_fixture.hpp"
#include "tests/cpp/support/stop_poll.hpp"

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

class DecideZero : public ZeroTest {
 protected:
  ExprId sin(ExprId e) { return pool.func("sin", {e}); }
  ExprId cos(ExprId e) { return pool.func("cos", {e}); }
  ExprId inv(ExprId e) { return pool.pow(e, n(-1)); }
  Truth decide(ExprId e) { return decide_zero(e, pool).truth; }
};

TEST_F(DecideZero, ProvesOnlyWhatItCan) {
  const BigInt ten80 = BigInt::pow(BigInt(int64_t{10}), 80);
  // The last pivot of Gauss–Jordan on the generic 3×3 [[a, b, c], [d, e, f],
  // [g, h, k]]: k − cg/a − (h − bg/a)(f − cd/a)/(e − bd/a) = det/(ae − bd).
  // At sample points in arithmetic progression the generic matrix is
  // singular, and this pivot was taken for zero.
  const ExprId a = sym("a"), b = sym("b"), c = sym("c"), d = sym("d"), e = sym("e"), f = sym("f"), g = sym("g"),
               h = sym("h"), k = sym("k");
  const ExprId e2 = add({e, neg(mul({b, d, inv(a)}))});
  const ExprId f2 = add({f, neg(mul({c, d, inv(a)}))});
  const ExprId h2 = add({h, neg(mul({b, g, inv(a)}))});
  const ExprId last_pivot = add({k, neg(mul({c, g, inv(a)})), neg(mul({h2, f2, inv(e2)}))});
  struct Case {
    const char* what;
    ExprId e;
    Truth truth;
    bool numerically_zero;
  };
  const ExprId pythagoras = add({pw(sin(x), n(2)), pw(cos(x), n(2)), n(-1)});
  const Case cases[] = {
      {"0", n(0), T, true},
      {"the generic 3×3's last pivot", last_pivot, F, false},
      {"sin(x)^2 + cos(x)^2 - 1", pythagoras, T, true},
      {"2 sin(x+y)^2 + 2 cos(x+y)^2 - 2",
       add({mul({n(2), pw(sin(add({x, y})), n(2))}), mul({n(2), pw(cos(add({x, y})), n(2))}), n(-2)}), T, true},
      {"(10^80 + 1) - 10^80", add({pool.integer(ten80 + BigInt(int64_t{1})), pool.integer(BigInt(ten80).negate())}),
       F, false},
      {"x - x unsimplified", add({x, neg(x)}), T, true},
      {"x * x^-1 - 1", add({mul({x, inv(x)}), n(-1)}), T, true},
      {"(x + 1)^2 - x^2 - 2x - 1", add({pw(add({x, n(1)}), n(2)), neg(pw(x, n(2))), mul({n(-2), x}), n(-1)}), T, true},
      {"1/(x - y) + 1/(y - x)", add({inv(add({x, neg(y)})), inv(add({y, neg(x)}))}), T, true},
      {"sin(0) folds to 0", sin(n(0)), T, true},
      {"sqrt(2)^2 - 2", add({pw(sqrt(n(2)), n(2)), n(-2)}), T, true},
      {"sqrt(2) + sqrt(3)", add({sqrt(n(2)), sqrt(n(3))}), F, false},
      // The multiples of π the table's pi_multiple column gives, against π
      // written 4·atan(1) (acos(0) − 2·atan(1) was undecided).
      {"acos(0) - 2 atan(1)", add({fn("acos", {n(0)}), mul({n(-2), fn("atan", {n(1)})})}), T, true},
      {"asin(-1/2) + (2/3) atan(1)", add({fn("asin", {q(-1, 2)}), mul({q(2, 3), fn("atan", {n(1)})})}), T, true},
      {"acos(-1)^2 - 16 atan(1)^2", add({pw(fn("acos", {n(-1)}), n(2)), mul({n(-16), pw(fn("atan", {n(1)}), n(2))})}),
       T, true},
      {"acos(1/2) - asin(1/2) - asin(1)/3", add({fn("acos", {q(1, 2)}), neg(fn("asin", {q(1, 2)})),
                                                 mul({q(-1, 3), fn("asin", {n(1)})})}), T, true},
      {"asin(1) - 1.5707963", add({fn("asin", {n(1)}), q(-15707963, 10000000)}), F, false},
      // Relations of the generators the quotient reading knows.
      {"sqrt(x)^2 - x", add({pw(sqrt(x), n(2)), neg(x)}), T, true},
      {"x sqrt(2) - 2x^2/(x sqrt(2))", add({mul({x, sqrt(n(2))}), neg(mul({n(2), pw(x, n(2)), inv(mul({x, sqrt(n(2))}))}))}),
       T, true},
      {"exp(x) exp(-x) - 1", add({mul({fn("exp", {x}), fn("exp", {neg(x)})}), n(-1)}), T, true},
      {"exp(2x) - exp(x)^2", add({fn("exp", {mul({n(2), x})}), neg(pw(fn("exp", {x}), n(2)))}), T, true},
      // No real ball holds sqrt(-3); Q(sqrt(-3), sqrt(-7))(x) is a field.
      {"(sqrt(-3) sqrt(-7))^2 - 21", add({pw(mul({sqrt(n(-3)), sqrt(n(-7))}), n(2)), n(-21)}), T, true},
      {"sqrt(-3) + x sqrt(-7)", add({sqrt(n(-3)), mul({x, sqrt(n(-7))})}), F, false},
      {"sqrt(-3) + sqrt(-12)/2 - 2 sqrt(-3): radicands 36 apart",
       add({sqrt(n(-3)), mul({q(1, 2), sqrt(n(-12))}), mul({n(-2), sqrt(n(-3))})}), T, true},
      {"x^2 + 1 over independent symbols", add({pw(x, n(2)), n(1)}), F, false},
      // No real ball holds a root of a negative number; its modulus is no 0.
      {"(-3)^(1/3)", pw(n(-3), q(1, 3)), F, false},
      {"x (-5)^(2/3) / (exp(y) (-2)^(1/5))",
       mul({x, pw(n(-5), q(2, 3)), inv(mul({fn("exp", {y}), pw(n(-2), q(1, 5))}))}), F, false},
      // 10^-90 more than an identity: every ball holds zero, and the balls'
      // evidence is no proof of zero; the remainder by the relation, the
      // constant 10^-90, proves it nonzero.
      {"sin^2 + cos^2 - 1 + 10^-90",
       add({pythagoras, pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 90))}), F, false},
      // log(10^80 + exp(-1000)) - log(10^80), about 10^-514: every ball holds
      // zero and nothing proves either answer.
      {"log(10^80 + exp(-1000)) - log(10^80)",
       add({fn("log", {add({pool.integer(ten80), fn("exp", {n(-1000)})})}), neg(fn("log", {pool.integer(ten80)}))}), U,
       true},
      {"a function nothing reads, f(x) - f(y)", add({fn("f", {x}), neg(fn("f", {y}))}), U, false},
      {"oo - oo is no zero", add({pool.pos_infinity(), neg(pool.pos_infinity())}), U, false},
      // A NaN ball holds no number, zero included: no proof of nonzero.
      {"a Float NaN is no nonzero", pool.float_(std::nan(""), 53), U, false},
      {"x + NaN", add({x, pool.float_(std::nan(""), 53)}), U, false},
      {"A - A with A non-commutative", add({this->a, neg(this->a)}), T, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZeroAnswer answer = decide_zero(c.e, pool);
    EXPECT_EQ(answer.truth, c.truth);
    EXPECT_EQ(answer.numerically_zero, c.numerically_zero);
  }
}

// Relations the quotient reading does not know of its generators as written,
// known once roots of rationals are written over their primes, logs of
// rationals as sums of logs of primes and exponentials of sums as products:
// matrices of orthonormal bases (1/sqrt(2), 1/sqrt(6)) and of such constants
// were decided before the one test asked for proofs. Only identities of the
// principal branches count: the rest stay undecided.
TEST_F(DecideZero, KnowsTheRelationsOfRootsLogsAndExponentialsOfNumbers) {
  const ExprId z = pool.symbol("z", Domain::Complex);
  const ExprId p = pool.symbol("p", Domain::Positive), m = pool.symbol("m", Domain::Positive),
               v = pool.symbol("v", Domain::Positive);
  auto root = [&](int64_t d, int32_t p, int32_t r) { return pw(n(d), pool.rational_i32(p, r)); };
  auto log = [&](ExprId e) { return fn("log", {e}); };
  auto exp = [&](ExprId e) { return fn("exp", {e}); };
  struct Case {
    const char* what;
    ExprId e;
    Truth truth;
  };
  const Case cases[] = {
      {"sqrt(2) sqrt(3) - sqrt(6)", add({mul({sqrt(n(2)), sqrt(n(3))}), neg(sqrt(n(6)))}), T},
      {"x sqrt(2) sqrt(3) - x sqrt(6)", add({mul({x, sqrt(n(2)), sqrt(n(3))}), neg(mul({x, sqrt(n(6))}))}), T},
      {"sqrt(12) - 2 sqrt(3)", add({sqrt(n(12)), mul({n(-2), sqrt(n(3))})}), T},
      {"(1/4)^(-1/2) - 2", add({pw(q(1, 4), pool.rational_i32(-1, 2)), n(-2)}), T},
      {"2^(1/3) 2^(1/3) - 4^(1/3)", add({mul({root(2, 1, 3), root(2, 1, 3)}), neg(root(4, 1, 3))}), T},
      {"8^(2/3) - 4", add({root(8, 2, 3), n(-4)}), T},
      {"sqrt(2) + sqrt(3) - sqrt(5 + 2 sqrt(6))",
       add({sqrt(n(2)), sqrt(n(3)), neg(sqrt(add({n(5), mul({n(2), sqrt(n(6))})})))}), T},
      {"log(4) - 2 log(2)", add({log(n(4)), mul({n(-2), log(n(2))})}), T},
      {"log(3/4) + 2 log(2) - log(3)", add({log(q(3, 4)), mul({n(2), log(n(2))}), neg(log(n(3)))}), T},
      {"exp(x) exp(2y) - exp(y) exp(x + y)",
       add({mul({exp(x), exp(mul({n(2), y}))}), neg(mul({exp(y), exp(add({x, y}))}))}), T},
      {"exp(log(z)) - z", add({exp(log(z)), neg(z)}), T},
      {"log(exp(x)) - x, x real", add({log(exp(x)), neg(x)}), T},
      {"exp(x/2) - sqrt(exp(x)), x real", add({exp(mul({x, inv(n(2))})), neg(sqrt(exp(x)))}), T},
      {"abs(x)^2 - x^2, x real", add({pw(fn("abs", {x}), n(2)), neg(pw(x, n(2)))}), T},
      {"x^(3/2) - x sqrt(x)", add({pw(x, q(3, 2)), neg(mul({x, sqrt(x)}))}), T},
      {"x^(-1/2) - 1/sqrt(x)", add({pw(x, q(-1, 2)), neg(inv(sqrt(x)))}), T},
      {"2^(3/2) - 2 sqrt(2)", add({root(2, 3, 2), mul({n(-2), sqrt(n(2))})}), T},
      {"sqrt(2·3^-1) - sqrt(2)/sqrt(3)", add({sqrt(mul({n(2), inv(n(3))})), neg(mul({sqrt(n(2)), inv(sqrt(n(3)))}))}), T},
      {"exp(2 log 3) - 9", add({exp(mul({n(2), log(n(3))})), n(-9)}), T},
      {"exp(log 2 + log 3) - 6", add({exp(add({log(n(2)), log(n(3))})), n(-6)}), T},
      {"sqrt(exp(2x)) - exp(x), x real", add({sqrt(exp(mul({n(2), x}))), neg(exp(x))}), T},
      // Exponentials of numbers are powers of e; hyperbolic functions of
      // numbers are quotients of them.
      {"exp(1) exp(-1) - 1", add({mul({exp(n(1)), exp(n(-1))}), n(-1)}), T},
      {"exp(2) - exp(1)^2", add({exp(n(2)), neg(pw(exp(n(1)), n(2)))}), T},
      {"exp(1/2)^2 - exp(1)", add({pw(exp(q(1, 2)), n(2)), neg(exp(n(1)))}), T},
      {"exp(3) exp(-2) - exp(1) exp(2 x) exp(-2 x)",
       add({mul({exp(n(3)), exp(n(-2))}), neg(mul({exp(n(1)), exp(mul({n(2), x})), exp(mul({n(-2), x}))}))}), T},
      {"cosh(1)^2 - sinh(1)^2 - 1", add({pw(fn("cosh", {n(1)}), n(2)), neg(pw(fn("sinh", {n(1)}), n(2))), n(-1)}), T},
      {"tanh(2) cosh(2) - sinh(2)", add({mul({fn("tanh", {n(2)}), fn("cosh", {n(2)})}), neg(fn("sinh", {n(2)}))}), T},
      // A product of exponentials of numbers is the exponential of the exact
      // sum, whatever its size: no power of a generator is built.
      {"exp(64) exp(1) - exp(65)", add({mul({exp(n(64)), exp(n(1))}), neg(exp(n(65)))}), T},
      {"exp(5/7) exp(3/11) - exp(76/77)", add({mul({exp(q(5, 7)), exp(q(3, 11))}), neg(exp(q(76, 77)))}), T},
      {"exp(1) exp(1/10^4) - exp(10001/10^4)",
       add({mul({exp(n(1)), exp(q(1, 10000))}), neg(exp(q(10001, 10000)))}), T},
      {"exp(10^20) exp(1) - exp(10^20 + 1)",
       add({mul({exp(pool.integer(BigInt::pow(BigInt(int64_t{10}), 20))), exp(n(1))}),
            neg(exp(pool.integer(BigInt::pow(BigInt(int64_t{10}), 20) + BigInt(int64_t{1}))))}),
       T},
      {"exp(100)^3 exp(-299) - exp(1)", add({mul({pw(exp(n(100)), n(3)), exp(n(-299))}), neg(exp(n(1)))}), T},
      {"exp(64) exp(1) - exp(65) + 10^-90: the remainder is 10^-90",
       add({mul({exp(n(64)), exp(n(1))}), neg(exp(n(65))),
            pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 90))}),
       F},
      // ... and a log of such a power is its exponent, the argument read
      // first: exp(-3) is exp(1)^(-3), log 12 is 2 log 2 + log 3, log(3/3) is 0.
      {"log(exp(-3)) + 3", add({log(exp(n(-3))), n(3)}), T},
      {"log(exp(1)^5) - 5", add({log(pw(exp(n(1)), n(5))), n(-5)}), T},
      {"log(exp(-3)^2) + 6", add({log(pw(exp(n(-3)), n(2))), n(6)}), T},
      {"log(exp(5/2)) - 5/2", add({log(exp(q(5, 2))), q(-5, 2)}), T},
      {"log(exp(x)^3) - 3x, x real", add({log(pw(exp(x), n(3))), mul({n(-3), x})}), T},
      {"exp(2 log 12) - 144", add({exp(mul({n(2), log(n(12))})), n(-144)}), T},
      {"exp(log 12 / 2) - 2 sqrt(3)", add({exp(mul({q(1, 2), log(n(12))})), mul({n(-2), sqrt(n(3))})}), T},
      {"exp(log(3·3^-1)) - 1", add({exp(log(mul({n(3), inv(n(3))}))), n(-1)}), T},
      {"cosh(1)^2 - sinh(1)^2 - 1 + 10^-90: the remainder is 10^-90",
       add({pw(fn("cosh", {n(1)}), n(2)), neg(pw(fn("sinh", {n(1)}), n(2))), n(-1),
            pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 90))}),
       F},
      // A Float whose value is an integer is that integer; 1^e is 1.
      {"log(1.0)", log(flt(1.0)), T},
      {"1.0^x - 1", add({pw(flt(1.0), x), n(-1)}), T},
      {"1^(x + z) - 1", add({pw(n(1), add({x, z})), n(-1)}), T},
      {"exp(2.0) - exp(1)^2", add({exp(flt(2.0)), neg(pw(exp(n(1)), n(2)))}), T},
      {"1^oo - 1 is no zero", add({pw(n(1), pool.pos_infinity()), n(-1)}), U},
      // Factors proven positive come out of a root: sqrt(p·w) = sqrt(p)·sqrt(w)
      // for p > 0, and a sum in symbols is factored first.
      {"sqrt(p^2 + 2p + 1) - p - 1, p > 0", add({sqrt(add({pw(p, n(2)), mul({n(2), p}), n(1)})), neg(p), n(-1)}), T},
      {"sqrt(m v^2) - sqrt(m) v, m, v > 0", add({sqrt(mul({m, pw(v, n(2))})), neg(mul({sqrt(m), v}))}), T},
      {"sqrt(-2p) - sqrt(-2) sqrt(p), p > 0", add({sqrt(mul({n(-2), p})), neg(mul({sqrt(n(-2)), sqrt(p)}))}), T},
      {"(p^3 z)^(1/3) - p z^(1/3), p > 0", add({pw(mul({pw(p, n(3)), z}), q(1, 3)), neg(mul({p, pw(z, q(1, 3))}))}), T},
      {"(4p^2 - 4p + 1)^(3/2) - (2p - 1)^3, p > 0",
       add({pw(add({mul({n(4), pw(p, n(2))}), mul({n(-4), p}), n(1)}), q(3, 2)), neg(pw(add({mul({n(2), p}), n(-1)}), n(3)))}),
       U},
      {"sqrt(1 - x^4) - sqrt(x^2 + 1) sqrt(1 - x^2), x real",
       add({sqrt(add({n(1), neg(pw(x, n(4)))})), neg(mul({sqrt(add({pw(x, n(2)), n(1)})), sqrt(add({n(1), neg(pw(x, n(2)))}))}))}),
       T},
      {"sqrt(x^2 + 1) - sqrt(x^2 + 1) with an irreducible positive radicand",
       add({sqrt(add({pw(x, n(2)), n(1)})), neg(pw(add({pw(x, n(2)), n(1)}), q(1, 2)))}), T},
      {"sqrt(x^2 + 2x + 1) - x - 1, x real", add({sqrt(add({pw(x, n(2)), mul({n(2), x}), n(1)})), neg(x), n(-1)}), U},
      {"(x^3)^(1/3) - x, x real", add({pw(pw(x, n(3)), q(1, 3)), neg(x)}), U},
      // sin and cos of multiples of atan, asin and acos are algebraic:
      // π written 4·atan(1) or acos(-1).
      {"sin(4 atan(1))", fn("sin", {mul({n(4), fn("atan", {n(1)})})}), T},
      {"cos(2 atan(1))", fn("cos", {mul({n(2), fn("atan", {n(1)})})}), T},
      {"cos(acos(-1)) + 1", add({fn("cos", {fn("acos", {n(-1)})}), n(1)}), T},
      {"sin(2 asin(1))", fn("sin", {mul({n(2), fn("asin", {n(1)})})}), T},
      {"sin(8 atan(1) + x) - sin(x)", add({fn("sin", {add({mul({n(8), fn("atan", {n(1)})}), x})}), neg(fn("sin", {x}))}),
       T},
      {"cos(atan(x))^2 (1 + x^2) - 1", add({mul({pw(fn("cos", {fn("atan", {x})}), n(2)), add({n(1), pw(x, n(2))})}), n(-1)}),
       T},
      {"sin((2^(1/3) (4 atan(1))^(1/3))^3)",
       fn("sin", {pw(mul({root(2, 1, 3), pw(mul({n(4), fn("atan", {n(1)})}), q(1, 3))}), n(3))}), T},
      {"cos(4 atan(1)) + 1 + 10^-90: nonzero",
       add({fn("cos", {mul({n(4), fn("atan", {n(1)})})}), n(1), pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 90))}),
       F},
      // A root of a root is one root on the principal branches, for every z.
      {"sqrt(sqrt(z)) - z^(1/4)", add({sqrt(sqrt(z)), neg(pw(z, q(1, 4)))}), T},
      {"(z^(1/3))^(3/2) - sqrt(z)", add({pw(pw(z, q(1, 3)), q(3, 2)), neg(sqrt(z))}), T},
      {"sqrt(2^(1/3)) - 2^(1/6)", add({sqrt(root(2, 1, 3)), neg(root(2, 1, 6))}), T},
      // Nonzero over Q(sqrt(-1), sqrt(2), sqrt(3)), where no real ball reaches.
      {"sqrt(-2) sqrt(-3) - sqrt(6) = -2 sqrt(6)", add({mul({sqrt(n(-2)), sqrt(n(-3))}), neg(sqrt(n(6)))}), F},
      {"(-2)^(3/2) - 2 sqrt(-2) = -4 sqrt(2) i", add({root(-2, 3, 2), mul({n(-2), sqrt(n(-2))})}), F},
      // Off the reals by a complex enclosure: (-8)^(1/3) is 1 + i sqrt(3).
      {"(-8)^(1/3) + 2", add({root(-8, 1, 3), n(2)}), F},
      {"(-3)^(1/3) + 1", add({root(-3, 1, 3), n(1)}), F},
      {"sqrt(8) - 3 sqrt(2)", add({sqrt(n(8)), mul({n(-3), sqrt(n(2))})}), F},
      // Not identities on the principal branches.
      {"log(exp(z)) - z", add({log(exp(z)), neg(z)}), U},
      {"log(exp(z)^2) - 2z", add({log(pw(exp(z), n(2))), mul({n(-2), z})}), U},
      {"exp(z)^(1/2) - exp(z/2)", add({pw(exp(z), q(1, 2)), neg(exp(mul({q(1, 2), z})))}), U},
      {"sqrt(x) sqrt(y) - sqrt(xy)", add({mul({sqrt(x), sqrt(y)}), neg(sqrt(mul({x, y})))}), U},
      {"sqrt(x^2) - x", add({sqrt(pw(x, n(2))), neg(x)}), U},
      {"(z^(3/2))^(1/3) - sqrt(z)", add({pw(pw(z, q(3, 2)), q(1, 3)), neg(sqrt(z))}), U},
      {"(z^2)^(1/4) - sqrt(z)", add({pw(pw(z, n(2)), q(1, 4)), neg(sqrt(z))}), U},
      {"sqrt(exp(2z)) - exp(z)", add({sqrt(exp(mul({n(2), z}))), neg(exp(z))}), U},
      // log(-4) - 2 log(-2) is -iπ on the principal branch: the complex
      // enclosure excludes 0.
      {"log(-4) - 2 log(-2)", add({log(n(-4)), mul({n(-2), log(n(-2))})}), F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decide(c.e), c.truth);
  }
}

// Many ids at once: the same answers as one at a time, whether a ball, a
// reading or nothing decides them, with a non-commutative symbol or ∞ among
// them (which no sample point may stand for) and with ids nested in one
// another.
TEST_F(DecideZero, EachAnswersAsOneAtATime) {
  const ExprId pythagoras = add({pw(sin(x), n(2)), pw(cos(x), n(2)), n(-1)});
  const ExprId nested = inv(add({inv(add({x, n(1)})), n(2)}));
  const std::vector<std::vector<ExprId>> batches = {
      {n(0), pythagoras, add({x, neg(x)}), add({x, n(-1)}), sin(n(0)), add({pw(sqrt(n(2)), n(2)), n(-2)}),
       add({sqrt(n(2)), sqrt(n(3))}), add({fn("f", {x}), neg(fn("f", {y}))}), nested, add({nested, n(-1)}),
       add({pythagoras, pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 90))})},
      {add({this->a, neg(this->a)}), add({x, n(1)})},
      {add({pool.pos_infinity(), neg(pool.pos_infinity())}), add({x, y})},
      {},
  };
  for (const std::vector<ExprId>& ids : batches) {
    const std::vector<ZeroAnswer> each = decide_zero_each(ids, pool);
    ASSERT_EQ(each.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(i);
      const ZeroAnswer one = decide_zero(ids[i], pool);
      EXPECT_EQ(each[i].truth, one.truth);
      EXPECT_EQ(each[i].numerically_zero, one.numerically_zero);
    }
  }
}

// The sample points are no arithmetic progression: the generic 3×3 matrix is
// not singular at them, so the balls prove its last pivot nonzero.
TEST_F(DecideZero, SamplePointsAreNotInArithmeticProgression) {
  std::vector<ExprId> s;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "k"}) s.push_back(sym(name));
  const ExprId det = add({mul({s[0], s[4], s[8]}), mul({s[1], s[5], s[6]}), mul({s[2], s[3], s[7]}),
                          neg(mul({s[2], s[4], s[6]})), neg(mul({s[1], s[3], s[8]})), neg(mul({s[0], s[5], s[7]}))});
  EXPECT_EQ(zero_test(det, pool, ZeroStrength::Numeric), F);
}

// Tens of thousands of symbols exhaust the values a sample may take, past
// which every symbol draws its full count of repeats: those draws are the
// ones they always were (the drawing as first written, with a set of the
// values taken, is the reference), and they hear a stop (10^5 symbols drew
// for seconds, unpolled, in every zero test of a limit at their sum).
TEST_F(DecideZero, SamplesOfManySymbolsAreDrawnAsBeforeAndHearAStop) {
  std::set<ExprId> symbols;
  for (int i = 0; i < 36000; ++i) {
    symbols.insert(pool.symbol("s" + std::to_string(i), i % 5 == 0 ? Domain::Integer : Domain::Real));
  }
  const auto splitmix64 = [](uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
  };
  const int64_t primes[16] = {613, 617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701, 709};
  for (uint64_t sample = 0; sample < 2; ++sample) {
    std::vector<BigRat> reference;
    std::set<std::pair<int64_t, int64_t>> taken;
    uint64_t k = 0;
    for (ExprId s : symbols) {
      const bool integer = pool.node(s).as<SymbolNode>().domain == Domain::Integer;
      std::pair<int64_t, int64_t> value;
      for (uint64_t attempt = 0; attempt < 64; ++attempt) {
        const uint64_t h = splitmix64((sample << 56) ^ (attempt << 40) ^ k);
        if (integer) {
          value = {3 + static_cast<int64_t>(h % 96), 1};
        } else {
          const int64_t num = 1000 + static_cast<int64_t>(h % 2000), den = primes[(h >> 32) % 16];
          value = {num / std::gcd(num, den), den / std::gcd(num, den)};
        }
        if (taken.insert(value).second) break;
      }
      reference.emplace_back(BigInt(value.first), BigInt(value.second));
      ++k;
    }
    EXPECT_EQ(zero_test_sample(pool, symbols, sample), reference) << "sample " << sample;
  }
  testing::StopAtPoll stop{0, 1};
  Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &stop, 1024);
  EXPECT_THROW(zero_test_sample(pool, symbols, 0, &budget), Interrupted);
}

TEST_F(DecideZero, SizeCapsLeaveAReadingUndecidedAndBudgetStopsPropagate) {
  // The exact reading of 3^(2^31 − 1) passes its size cap; the quotient
  // reading takes the power as a generator and proves the difference zero.
  const ExprId huge = pw(n(3), n(0x7FFFFFFF));
  EXPECT_EQ(decide(add({huge, neg(huge)})), T);
  // A budget's stops are not caps: they end the test.
  ExprId chain = x;
  for (int i = 0; i < 200; ++i) chain = add({mul({chain, y}), n(i)});
  const ExprId e = add({chain, neg(chain), sin(x)});
  {
    Budget small(50);
    EXPECT_THROW(decide_zero(e, pool, &small), LimitExceeded);
  }
  {
    struct Stop {
      static bool poll(void*) { return true; }
    };
    Budget stop(Budget::kUnlimited, Stop::poll, nullptr, 16);
    EXPECT_THROW(decide_zero(e, pool, &stop), Interrupted);
  }
  {
    // The thread's current budget is honoured when none is passed.
    Budget small(50);
    CurrentBudgetScope scope(&small);
    EXPECT_THROW(decide_zero(e, pool), LimitExceeded);
  }
}

// Random rational expressions in x and y: a proven zero vanishes at random
// rational points, a proven nonzero does not vanish at all of them, and an
// expression minus its own simplification is never called nonzero.
TEST_F(DecideZero, AgreesWithExactEvaluationAtRandomPoints) {
  std::mt19937_64 rng(2063);
  std::uniform_int_distribution<int64_t> value(-40, 40);
  int zeros = 0, nonzeros = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("seed 2063, trial " + std::to_string(trial));
    const ExprId r = testing::random_expr(pool, rng, {x, y}, 3);
    const ExprId e = trial % 3 == 0 ? add({r, neg(simplify(r, pool).value)}) : r;
    const Truth t = decide(e);
    int defined = 0, vanished = 0;
    for (int p = 0; p < 6; ++p) {
      const std::map<ExprId, BigRat> point{{x, BigRat(BigInt(value(rng)), BigInt(int64_t{7}))},
                                           {y, BigRat(BigInt(value(rng)), BigInt(int64_t{11}))}};
      if (std::optional<BigRat> v = testing::exact_eval(pool, e, point)) {
        ++defined;
        vanished += v->is_zero();
      }
    }
    if (t == T) {
      EXPECT_EQ(vanished, defined);
      ++zeros;
    }
    if (t == F) {
      if (defined > 0) {
        EXPECT_LT(vanished, defined);
      }
      ++nonzeros;
    }
    if (trial % 3 == 0) {
      EXPECT_NE(t, F);
    }
  }
  EXPECT_GT(zeros, 50);
  EXPECT_GT(nonzeros, 50);
}

}  // namespace
}  // namespace quorvane
