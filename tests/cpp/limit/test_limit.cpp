// Limits: a table of limits by every strategy, checked against their known
// values and, for finite ones, by evaluating the expression close to the
// point; the predicates the strategies rely on; the depth and nesting caps;
// and the faults of sign reading and of the Gruntz rewrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/gruntz.hpp"
#include "core/limit/limit.hpp"
#include "core/limit/strategies.hpp"
#include "core/series/series_error.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/zero_test/zero_test.hpp"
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
    if (c.near != 0) { EXPECT_NEAR(at(c.expr, c.near), *value, 1e-3); }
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

// Substituting the point is only sound where the expression is continuous
// there: a pole, a jump or a base or exponent that divides by zero must go
// to the strategies, which answer or refuse, never the unevaluated value
// (log(0)/2, sign(0), floor(0), 1^(1/0) read as 1).
TEST_F(LimitFixture, SubstitutionNeverReturnsAValueAtASingularity) {
  const auto plus = LimitDirection::Plus, minus = LimitDirection::Minus, two = LimitDirection::TwoSided;
  struct Answered {
    const char* name;
    ExprId expr;
    ExprId point;
    LimitDirection dir;
    ExprId expected;
  };
  const Answered answered[] = {
      {"(1+x)^(1/x) at 0", pw(add({n(1), x}), inv(x)), n(0), two, e(n(1))},
      {"(1+2x)^(1/x) at 0 from below", pw(add({n(1), mul({n(2), x})}), inv(x)), n(0), minus, e(n(2))},
      {"1/log(x) at 1 from above", inv(lg(x)), n(1), plus, inf},
      {"1/log(x) at 1 from below", inv(lg(x)), n(1), minus, ninf},
      // Where they are continuous the calls keep their value at the point:
      // the exact value the function table knows, else the call unevaluated.
      {"floor(x) away from its steps", fn("floor", {add({x, q(1, 2)})}), n(0), two, n(0)},
      {"sign(x) where x is not 0", fn("sign", {x}), n(3), two, n(1)},
      {"gamma(x) at 1", fn("gamma", {x}), n(1), two, n(1)},
      {"gamma(x) at 1/2", fn("gamma", {x}), q(1, 2), two, fn("gamma", {q(1, 2)})},
      // At a step each side has the step's value there, not the value at
      // the point (floor(0) is 0, floor just below 0 is −1).
      {"floor(x) at 0 from below", fn("floor", {x}), n(0), minus, n(-1)},
      {"ceil(x) at 2 from above", fn("ceil", {x}), n(2), plus, n(3)},
      {"round(x) at 1/2 from above", fn("round", {x}), q(1, 2), plus, n(1)},
      {"round(x) at 1/2 from below", fn("round", {x}), q(1, 2), minus, n(0)},
      {"floor(2x + 1) at 0 from below", fn("floor", {add({mul({n(2), x}), n(1)})}), n(0), minus, n(0)},
  };
  for (const Answered& c : answered) {
    SCOPED_TRACE(c.name);
    const ExprId got = lim(c.expr, c.point, c.dir);
    EXPECT_EQ(got, simplified(pool, c.expected, nullptr)) << text(got);
  }
  struct Refused {
    const char* name;
    ExprId expr;
    ExprId point;
    LimitDirection dir;
  };
  const Refused refused[] = {
      {"log(x)/2 at 0", mul({lg(x), q(1, 2)}), n(0), plus},
      {"log(x^2) at 0", lg(pw(x, n(2))), n(0), two},
      {"log(abs(x)) at 0", lg(fn("abs", {x})), n(0), two},
      {"floor(x) at 0, two-sided", fn("floor", {x}), n(0), two},
      {"round(x) at 1/2, two-sided", fn("round", {x}), q(1, 2), two},
      {"gamma(x) at -1", fn("gamma", {x}), n(-1), plus},
      {"x^(-1/2) at 0", pw(x, q(-1, 2)), n(0), plus},
      {"1/sqrt(x) at 0", inv(fn("sqrt", {x})), n(0), plus},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      const ExprId got = compute_limit(pool, c.expr, x, c.point, c.dir);
      // An answer is acceptable only when it is a true one: here every
      // expression tends to ±∞ or jumps, so no finite closed value is.
      EXPECT_TRUE(got == inf || got == ninf) << text(got);
    } catch (const LimitError& err) {
      EXPECT_NE(err.kind(), LimitErrorKind::Series);
    }
  }
}

// Roots and logarithms grow like powers of x, so x itself must take part in
// the comparison of growth (one level up, where x is exp(x)); powers of
// exp(x) that are rational in ω are integers in a root of ω. Each answer is
// also checked by evaluating the expression far out.
TEST_F(LimitFixture, GrowthOfTheVariableItselfAndRationalPowersOfOmega) {
  const auto sq = [&](ExprId a) { return fn("sqrt", {a}); };
  const Case cases[] = {
      {"sqrt(x+1) - sqrt(x)", add({sq(add({x, n(1)})), neg(sq(x))}), inf, LimitDirection::TwoSided, n(0), 1e8},
      {"sqrt(x^2+x) - x", add({sq(add({pw(x, n(2)), x})), neg(x)}), inf, LimitDirection::TwoSided, q(1, 2), 1e6},
      {"x/sqrt(x^2+1)", mul({x, inv(sq(add({pw(x, n(2)), n(1)})))}), inf, LimitDirection::TwoSided, n(1), 1e6},
      {"(x - sqrt(x))/(x + sqrt(x))", mul({add({x, neg(sq(x))}), inv(add({x, sq(x)}))}), inf,
       LimitDirection::TwoSided, n(1), 1e10},
      {"sqrt(x)(exp(1/x) - 1)", mul({sq(x), add({e(inv(x)), n(-1)})}), inf, LimitDirection::TwoSided, n(0), 1e8},
      {"log(x + exp(x)) - x", add({lg(add({x, e(x)})), neg(x)}), inf, LimitDirection::TwoSided, n(0), 30},
      {"exp(x)(exp(exp(-2x)) - 1)", mul({e(x), add({e(e(mul({n(-2), x}))), n(-1)})}), inf, LimitDirection::TwoSided,
       n(0), 20},
      {"exp(x)sin(exp(-2x))", mul({e(x), fn("sin", {e(mul({n(-2), x}))})}), inf, LimitDirection::TwoSided, n(0), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExprId got = lim(c.expr, c.point, c.dir);
    const std::optional<double> value = eval_expr(got, {}, pool);
    ASSERT_TRUE(value.has_value()) << text(got);
    EXPECT_NEAR(*value, *eval_expr(c.expected, {}, pool), 1e-12) << text(got);
    EXPECT_NEAR(at(c.expr, c.near), *value, 1e-3);
  }
  EXPECT_EQ(lim(add({x, neg(sq(x))}), inf), inf);
  EXPECT_EQ(lim(mul({add({sq(x), neg(x)}), inv(sq(x))}), inf), ninf);
  EXPECT_EQ(gruntz_nesting_depth(), 0u);
}

// sinh and cosh are sums of exponentials, not coefficients of ω; a call
// that is unbounded as x grows (gamma, tan, 1/cos, exp(x·sin x)) cannot be
// ranked below ω, so the Gruntz path gives no result for it rather than 0;
// a multiple of log x is its multiple of x one level up.
TEST_F(LimitFixture, WhatTheComparisonOfGrowthCanRank) {
  const ExprId emx = e(neg(x));
  EXPECT_EQ(lim(mul({emx, fn("sinh", {x})}), inf), q(1, 2));
  EXPECT_EQ(lim(mul({e(mul({n(-2), x})), pw(fn("cosh", {x}), n(2))}), inf), q(1, 4));
  EXPECT_EQ(lim(add({fn("cosh", {x}), neg(fn("sinh", {x}))}), inf), n(0));
  EXPECT_EQ(lim(mul({fn("sinh", {x}), inv(x)}), inf), inf);
  EXPECT_EQ(lim(mul({emx, fn("tanh", {x})}), inf), n(0));
  EXPECT_EQ(lim(mul({x, emx, fn("sin", {x})}), inf), n(0));
  for (ExprId wild : {mul({emx, fn("gamma", {x})}), mul({emx, fn("tan", {x})}), mul({emx, inv(fn("cos", {x}))}),
                      mul({emx, e(mul({x, fn("sin", {x})}))})}) {
    SCOPED_TRACE(text(wild));
    EXPECT_EQ(failure(wild, inf), LimitErrorKind::NoRule);
  }
  EXPECT_EQ(lim(mul({n(3), lg(x)}), inf), inf);
  EXPECT_EQ(lim(neg(lg(x)), inf), ninf);
  EXPECT_EQ(lim(pw(lg(x), n(2)), inf), inf);
  EXPECT_EQ(lim(mul({e(x), fn("sqrt", {x}), inv(lg(lg(x)))}), inf), inf);
}

// A limit value is shown folded: 1/2, not 2^-1; 0, not sqrt(0).
TEST_F(LimitFixture, ValuesAreFolded) {
  const auto two = LimitDirection::TwoSided;
  EXPECT_EQ(lim(mul({add({x, n(1)}), inv(mul({n(2), x}))}), inf, two), q(1, 2));
  EXPECT_EQ(lim(mul({add({pw(x, n(2)), x}), inv(mul({n(3), pw(x, n(2))}))}), ninf, two), q(1, 3));
  EXPECT_EQ(lim(fn("sqrt", {x}), n(0), LimitDirection::Plus), n(0));
  EXPECT_EQ(lim(mul({n(3), pw(n(2), n(-3))}), inf, two), q(3, 8));
  EXPECT_EQ(tidy_limit_value(pool, pw(q(2, 3), n(-2)), nullptr), q(9, 4));
  EXPECT_EQ(tidy_limit_value(pool, fn("log", {n(1)}), nullptr), n(0));
  // asin and acos at their π-multiple arguments are multiples of π = 4·atan(1),
  // so a value that cancels against π is 0: asin(1)² − π²/4 came back as it
  // stands, asin(1)^2 − (atan(1)·4)^2/4.
  const ExprId quarter_pi = fn("atan", {n(1)});
  const auto tidy = [&](ExprId e) { return tidy_limit_value(pool, e, nullptr); };
  EXPECT_EQ(tidy(fn("asin", {n(1)})), tidy(mul({n(2), quarter_pi})));
  EXPECT_EQ(tidy(fn("acos", {q(-1, 2)})), tidy(mul({q(8, 3), quarter_pi})));
  EXPECT_EQ(tidy(fn("acos", {n(1)})), n(0));
  EXPECT_EQ(tidy(add({pw(fn("asin", {n(1)}), n(2)), mul({q(-1, 4), pw(mul({n(4), quarter_pi}), n(2))})})), n(0));
  EXPECT_EQ(tidy(add({fn("acos", {n(-1)}), mul({n(-2), fn("asin", {n(-1)})}), mul({n(-8), quarter_pi})})), n(0));
  // Not a multiple of π: left as the call.
  EXPECT_EQ(tidy(fn("asin", {q(1, 3)})), fn("asin", {q(1, 3)}));
}

// The one sign reader: the domains fix a symbol's sign, an even power is
// positive only of a base proven real: nonzero, or a parameter's at generic
// values (sqrt(−1)^2 is −1, ((−8)^(1/3))^2 is not real), ∞ is a point and no
// number.
TEST_F(LimitFixture, KnownSignIsProvenOrNone) {
  const ExprId p = pool.symbol("p", Domain::Positive);
  const ExprId i = fn("sqrt", {n(-1)});
  EXPECT_EQ(known_sign(pool, p, nullptr), int8_t{1});
  EXPECT_EQ(known_sign(pool, mul({n(-2), p}), nullptr), int8_t{-1});
  EXPECT_EQ(known_sign(pool, pw(p, n(2)), nullptr), int8_t{1});
  EXPECT_EQ(known_sign(pool, pw(n(-3), n(2)), nullptr), int8_t{1});
  EXPECT_EQ(known_sign(pool, pw(i, n(2)), nullptr), int8_t{-1});
  EXPECT_EQ(known_sign(pool, mul({pw(i, n(2)), n(3)}), nullptr), int8_t{-1});
  EXPECT_FALSE(known_sign(pool, pw(pw(n(-8), q(1, 3)), n(2)), nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, sym("r"), nullptr).has_value());
  // A real parameter's even power: positive at generic values.
  EXPECT_EQ(known_sign(pool, pw(sym("r"), n(2)), nullptr), int8_t{1});
  EXPECT_EQ(known_sign(pool, mul({n(-3), pw(add({sym("r"), n(1)}), n(4))}), nullptr), int8_t{-1});
  EXPECT_FALSE(known_sign(pool, pw(pool.symbol("z", Domain::Complex), n(2)), nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, mul({sym("r"), pw(sym("r"), n(2))}), nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, pw(sym("r"), n(3)), nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, pool.symbol("nn", Domain::NonNegative), nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, inf, nullptr).has_value());
  EXPECT_FALSE(known_sign(pool, n(0), nullptr).has_value());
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
  // Rational powers multiply the exponents and take the coefficient along;
  // a call or an exponent in w, and an expression free of w, are no monomials.
  const auto root = monomial_in(pool, mul({pw(pw(w, n(3)), q(1, 2)), x}), w, nullptr);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->first, x);
  EXPECT_EQ(root->second, BigRat(BigInt(3), BigInt(2)));
  const auto square = monomial_in(pool, pw(mul({x, pw(w, q(-1, 3))}), n(2)), w, nullptr);
  ASSERT_TRUE(square.has_value());
  EXPECT_EQ(square->first, pw(x, n(2))) << text(square->first);
  EXPECT_EQ(square->second, BigRat(BigInt(-2), BigInt(3)));
  EXPECT_FALSE(monomial_in(pool, mul({w, pool.func(FunctionHead::Sin, {w})}), w, nullptr).has_value());
  EXPECT_FALSE(monomial_in(pool, pw(n(2), w), w, nullptr).has_value());
  EXPECT_FALSE(monomial_in(pool, mul({n(3), x}), w, nullptr).has_value());
}

TEST_F(LimitFixture, DepthAndNestingCaps) {
  // Each L'Hôpital step goes one level deeper: x^k/(exp(x) - Σ_{j<k} x^j/j!)
  // at 0 needs k of them. Past the depth cap the expansion is tried before
  // the refusal: at k = 60 it reads 60!; at k = 200 it is past its own cap.
  BigInt factorial(1);
  auto deep = [&](int k) {
    std::vector<ExprId> taylor{e(x)};
    factorial = BigInt(1);
    for (int j = 0; j < k; ++j) {
      if (j > 0) factorial *= BigInt(j);
      taylor.push_back(neg(mul({pool.rational(BigInt(1), factorial), pw(x, n(j))})));
    }
    factorial *= BigInt(k);
    return mul({pw(x, n(k)), inv(add(taylor))});
  };
  const ExprId sixty = deep(60);
  EXPECT_EQ(lim(sixty, n(0)), pool.integer(factorial));
  EXPECT_EQ(failure(deep(200), n(0)), LimitErrorKind::RefinementDepth);
  EXPECT_EQ(gruntz_nesting_depth(), 0u);
  lim(mul({e(x), inv(e(pw(x, n(2))))}), inf);
  EXPECT_EQ(gruntz_nesting_depth(), 0u);
}

// A poll that records the deepest Gruntz nesting it runs at and, after
// `stop_after` polls, stops the computation (Interrupted) from wherever it is.
struct NestingProbe {
  uint64_t stop_after = ~uint64_t(0);
  uint64_t polls = 0;
  uint32_t deepest = 0;
  static bool poll(void* context) {
    auto* p = static_cast<NestingProbe*>(context);
    p->deepest = std::max(p->deepest, gruntz_nesting_depth());
    return ++p->polls >= p->stop_after;
  }
};

// The nesting counter is the calling thread's: each Gruntz call holds it one
// higher while it runs and sets it back on every way out, a stop from deep
// inside included; a call that finds it at 8 gives no result, one at 7 still
// answers; another thread starts at 0 whatever this one holds.
TEST_F(LimitFixture, GruntzNestingCounterIsCappedRestoredAndPerThread) {
  // exp(x)/exp(exp(x) + x) → 0: the comparison of exp(x) with exp(exp(x) + x)
  // asks a limit that is a Gruntz call of its own, one level deeper.
  const ExprId nested = mul({e(x), inv(e(add({e(x), x})))});
  const ExprId g = mul({e(x), inv(e(pw(x, n(2))))});
  ASSERT_EQ(gruntz_nesting_depth(), 0u);
  {
    NestingProbe probe;
    Budget budget(Budget::kUnlimited, NestingProbe::poll, &probe, 1);
    EXPECT_EQ(gruntz_limit(pool, nested, x, &budget), std::optional<ExprId>(n(0)));
    EXPECT_EQ(probe.deepest, 2u);
    EXPECT_EQ(gruntz_nesting_depth(), 0u);
  }

  // Scopes end in the reverse order of their start, as frames do.
  std::vector<std::unique_ptr<GruntzNestingScope>> held;
  auto release = [&] {
    while (!held.empty()) held.pop_back();
  };
  while (gruntz_nesting_depth() + 1 < kMaxGruntzNesting) held.push_back(std::make_unique<GruntzNestingScope>());
  EXPECT_EQ(gruntz_limit(pool, g, x, nullptr), std::optional<ExprId>(n(0)));
  held.push_back(std::make_unique<GruntzNestingScope>());
  ASSERT_EQ(gruntz_nesting_depth(), 8u);
  EXPECT_FALSE(gruntz_limit(pool, g, x, nullptr).has_value());
  EXPECT_EQ(gruntz_nesting_depth(), 8u);
  // The driver answers by its other steps at the cap.
  EXPECT_EQ(lim(mul({x, inv(add({x, n(1)}))}), inf), n(1));
  uint32_t other_start = 99;
  std::optional<ExprId> other;
  std::thread([&] {
    other_start = gruntz_nesting_depth();
    other = gruntz_limit(pool, g, x, nullptr);
  }).join();
  EXPECT_EQ(other_start, 0u);
  EXPECT_EQ(other, std::optional<ExprId>(n(0)));
  release();
  EXPECT_EQ(gruntz_nesting_depth(), 0u);

  // Stopped after k polls, from the outer call or from the inner one: the
  // counter is back at the value the call found.
  held.push_back(std::make_unique<GruntzNestingScope>());
  held.push_back(std::make_unique<GruntzNestingScope>());
  uint32_t deepest_stop = 0;
  for (uint64_t k : {1, 10, 100, 400, 1000}) {
    NestingProbe probe{.stop_after = k};
    Budget budget(Budget::kUnlimited, NestingProbe::poll, &probe, 1);
    EXPECT_THROW(gruntz_limit(pool, nested, x, &budget), Interrupted) << "stopped after " << k << " polls";
    EXPECT_EQ(gruntz_nesting_depth(), 2u) << "stopped after " << k << " polls";
    deepest_stop = std::max(deepest_stop, probe.deepest);
  }
  EXPECT_EQ(deepest_stop, 4u);
  release();
}

// Every pass walks the DAG without recursion: chains far deeper than the
// stack allows a recursive walk answer (the Python suite goes to 10^5).
TEST_F(LimitFixture, DeepChainsAnswerWithoutRecursion) {
  constexpr int kDepth = 30000;
  ExprId chain = x, horner = x;
  for (int i = 0; i < kDepth; ++i) {
    chain = mul({add({chain, n(1)}), x});
    horner = add({mul({horner, x}), n(-(i % 5) - 1)});
  }
  EXPECT_EQ(lim(chain, n(0)), n(0));
  EXPECT_EQ(lim(chain, inf), inf);
  EXPECT_EQ(lim(horner, n(0)), n(-((kDepth - 1) % 5) - 1));
  EXPECT_EQ(lim(horner, ninf), kDepth % 2 == 0 ? ninf : inf);
  EXPECT_EQ(lim(e(neg(chain)), inf), n(0));
  EXPECT_EQ(lim(mul({chain, inv(add({mul({n(-2), x, chain}), n(1)}))}), inf), n(0));
  // A chain of products and powers in w: exponent ±1, read in one walk.
  const ExprId w = sym("w");
  ExprId tower = w;
  for (int i = 0; i < kDepth; ++i) tower = pw(mul({n(3), tower}), n(-1));
  const auto m = monomial_in(pool, tower, w, nullptr);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->second, BigRat(BigInt(kDepth % 2 == 0 ? 1 : -1), BigInt(1)));
}

// The leading term of a rational expression at infinity, read in one walk,
// and what it leaves to the change of variable (cancelling leading terms).
TEST_F(LimitFixture, LeadingTermsOfRationalExpressionsAtInfinity) {
  const ExprId cubic = add({mul({n(2), pw(x, n(3))}), x});
  const ExprId other = add({mul({n(-4), pw(x, n(3))}), n(1)});
  EXPECT_EQ(lim(mul({cubic, inv(other)}), inf), q(-1, 2));
  EXPECT_EQ(lim(mul({cubic, inv(other)}), ninf), q(-1, 2));
  EXPECT_EQ(lim(mul({x, inv(add({pw(x, n(2)), n(1)}))}), ninf), n(0));
  EXPECT_EQ(lim(neg(cubic), ninf), inf);
  // (x + 1)^2 − x^2 = 2x + 1: the leading terms cancel and the change of
  // variable decides.
  const ExprId cancelling = add({pw(add({x, n(1)}), n(2)), neg(pw(x, n(2)))});
  EXPECT_EQ(lim(cancelling, inf), inf);
  EXPECT_EQ(lim(cancelling, ninf), ninf);
}

// The order of the steps at infinity: the Gruntz algorithm goes first only
// where an exponential grows. Roots are powers of x; exp, sinh and log of
// arguments that stay finite (1/x, a nest of calls of it, 1 + 1/x) are no
// exponential to rank; exp of a growing argument, log of a growing or
// vanishing one, a power in x's exponent and a call of a growing argument
// inside exp are. Within the Gruntz algorithm's own limits every exp and log
// counts.
TEST_F(LimitFixture, ExponentialsToRankAtInfinity) {
  const ExprId sqrt_quadratic = fn("sqrt", {add({pw(x, n(2)), x})});
  const ExprId one_over_x = inv(x);
  const ExprId nest = fn("sin", {fn("tan", {fn("atan", {one_over_x})})});
  struct Row {
    const char* name;
    ExprId expr;
    bool ranks;
  };
  const Row rows[] = {
      {"sqrt(x^2 + x) + x", add({sqrt_quadratic, x}), false},
      {"(x^3 + 1)^(1/3) - x", sub(pw(add({pw(x, n(3)), n(1)}), q(1, 3)), x), false},
      {"x/(x^2 + 1)^(1/2)", mul({x, pw(add({pw(x, n(2)), n(1)}), q(-1, 2))}), false},
      {"sin(tan(atan(1/x)))*x", mul({nest, x}), false},
      {"(exp(1/x) - 1)*x", mul({sub(e(one_over_x), n(1)), x}), false},
      {"exp(sin(tan(atan(1/x))))", e(nest), false},
      {"exp(3/(x^2 + 1))", e(mul({n(3), inv(add({pw(x, n(2)), n(1)}))})), false},
      {"log(1 + 1/x)*x", mul({lg(add({n(1), one_over_x})), x}), false},
      {"sinh(1/x)*x", mul({fn("sinh", {one_over_x}), x}), false},
      {"log(1 + sin(tan(atan(1/x))))*x", mul({lg(add({n(1), nest})), x}), false},
      {"log(cos(1/x))*x^2", mul({lg(fn("cos", {one_over_x})), pw(x, n(2))}), false},
      {"exp(x)", e(x), true},
      {"x^2*exp(-2x) + x*exp(-x)", add({mul({pw(x, n(2)), e(mul({n(-2), x}))}), mul({x, e(neg(x))})}), true},
      {"exp(sqrt(x^2 + x))", e(sqrt_quadratic), true},
      {"log(x^2 + 1)/x", mul({lg(add({pw(x, n(2)), n(1)})), one_over_x}), true},
      {"log(1/x)", lg(one_over_x), true},
      {"log(sin(1/x))", lg(fn("sin", {one_over_x})), true},
      {"sinh(x)", fn("sinh", {x}), true},
      {"exp(sin(x))", e(fn("sin", {x})), true},
      {"x^x", pw(x, x), true},
      {"2^x", pw(n(2), x), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(holds_exponentials_to_rank(pool, row.expr, x, false, nullptr), row.ranks) << row.name;
  }
  EXPECT_TRUE(holds_exponentials_to_rank(pool, mul({sub(e(one_over_x), n(1)), x}), x, true, nullptr));
  EXPECT_TRUE(holds_exponentials_to_rank(pool, mul({lg(add({n(1), one_over_x})), x}), x, true, nullptr));
  EXPECT_FALSE(holds_exponentials_to_rank(pool, add({sqrt_quadratic, x}), x, true, nullptr));
  EXPECT_FALSE(holds_exponentials_to_rank(pool, mul({nest, x}), x, true, nullptr));
}

// The one leading-term loop the series strategy and the Gruntz algorithm
// share: coefficients the zero test proves zero are passed over (a disguised
// 0 at x^0 and x^1), one that may be zero leads nothing, and the long order
// is asked for only where the short one vanishes.
TEST_F(LimitFixture, LeadingSeriesTermsPassOverProvenZeros) {
  const ExprId zero = add({pw(fn("sin", {n(1)}), n(2)), pw(fn("cos", {n(1)}), n(2)), n(-1)});
  const ExprId doubt = add({fn("sqrt", {mul({y, z})}), neg(mul({fn("sqrt", {y}), fn("sqrt", {z})}))});
  struct Case {
    const char* what;
    ExprId expr;
    ExpansionOrders orders;
    std::optional<int64_t> exponent;  // absent: no leading term
    ExprId coefficient;
  };
  const Case cases[] = {
      {"sin(x)/x", mul({fn("sin", {x}), inv(x)}), {3, 8}, 0, n(1)},
      {"1 - cos(x)", add({n(1), neg(fn("cos", {x}))}), {3, 8}, 2, q(1, 2)},
      {"zero·1 + zero·x + x^2", add({zero, mul({zero, x}), pw(x, n(2))}), {3, 8}, 2, n(1)},
      {"1/x", inv(x), {3, 8}, -1, n(1)},
      {"x^7 past the short order", pw(x, n(7)), {3, 8}, 7, n(1)},
      {"x^9 past both orders", pw(x, n(9)), {3, 8}, std::nullopt, 0},
      {"a coefficient that may be zero", add({doubt, x}), {3, 8}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<LeadingTerm> lead = leading_series_term(pool, c.expr, x, n(0), c.orders, nullptr);
    ASSERT_EQ(lead.has_value(), c.exponent.has_value()) << c.what;
    if (!lead) continue;
    EXPECT_EQ(lead->exponent, *c.exponent) << c.what;
    EXPECT_EQ(decide_zero(add({lead->coefficient, neg(c.coefficient)}), pool).truth, Truth::True)
        << c.what << ": " << text(lead->coefficient);
  }
  // The expansion's own failures are the caller's to read.
  EXPECT_THROW(leading_series_term(pool, fn("sqrt", {x}), x, n(0), {3, 8}, nullptr), SeriesError);
}

}  // namespace
}  // namespace quorvane

