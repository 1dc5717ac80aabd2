#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "tests/cpp/support/expr_fixture.hpp"
#include "core/poly/multipoly.hpp"
#include "core/algebra/size_caps.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/multipoly_fixtures.hpp"

namespace quorvane {
namespace {

using test::eval_at;
using test::random_multipoly;
using test::random_point;

class MultiPolyTest : public test::ExprFixture {
 protected:

  MultiPoly conv(ExprId e, std::vector<ExprId> vars) { return MultiPoly::from_symbolic(e, std::move(vars), pool); }
  MultiPoly xy(ExprId e) { return conv(e, {x, y}); }
  std::string shown(ExprId e, std::vector<ExprId> vars) { return conv(e, std::move(vars)).display_with_pool(pool); }

  // The error of converting e over [x], or a failure when it converts.
  ConversionError error_of(ExprId e, std::vector<ExprId> vars) {
    try {
      conv(e, std::move(vars));
    } catch (const ConversionError& err) {
      return err;
    }
    ADD_FAILURE() << "expression converted";
    return ConversionError(ConversionErrorKind::ZeroDenominator, "none");
  }
};

TEST_F(MultiPolyTest, ConversionEdgeCases) {
  EXPECT_TRUE(conv(n(0), {x}).is_zero());
  EXPECT_EQ(shown(pw(x, n(0)), {x}), "1");
  EXPECT_EQ(shown(pw(n(0), n(0)), {x}), "1");
  EXPECT_EQ(shown(add({x, mul({n(-1), x})}), {x}), "0");
  // With a repeated variable the first position wins.
  EXPECT_EQ(conv(x, {x, y, x}).terms()[0].first, (ExponentKey{1}));
  EXPECT_EQ(conv(y, {x, y}).terms()[0].first, (ExponentKey{0, 1}));
  // x^4294967295 is the largest exponent accepted.
  EXPECT_EQ(conv(pw(x, big("4294967295")), {x}).terms()[0].first, (ExponentKey{4294967295u}));
}

TEST_F(MultiPolyTest, ConversionErrorsInOperandOrder) {
  ExprId half = pool.rational(BigInt(1), BigInt(2));
  ExprId pred = pool.lt(x, y);
  struct Case {
    ExprId expr;
    ConversionErrorKind kind;
    const char* fragment;
  } cases[] = {
      {pw(y, n(0)), ConversionErrorKind::UnexpectedSymbol, "'y'"},  // the base is still converted
      {pw(y, n(-1)), ConversionErrorKind::NegativeExponent, "negative"},  // the exponent first
      {pw(x, half), ConversionErrorKind::NonConstantExponent, "exponent"},
      {pw(x, big("4294967296")), ConversionErrorKind::ExponentTooLarge, "4294967295"},
      {add({mul({n(2), x}), pool.rational(BigInt(3), BigInt(4))}), ConversionErrorKind::NonIntegerCoefficient, ""},
      {pool.func("sin", {x}), ConversionErrorKind::UnsupportedFunction, "'sin'"},
      {pred, ConversionErrorKind::UnsupportedFunction, "piecewise_or_predicate"},
      {pool.piecewise({{pred, x}}, y), ConversionErrorKind::UnsupportedFunction, "piecewise_or_predicate"},
      {add({y, pool.func("cos", {x})}), ConversionErrorKind::UnexpectedSymbol, "'y'"},
  };
  for (const Case& c : cases) {
    ConversionError e = error_of(c.expr, {x});
    EXPECT_EQ(e.kind(), c.kind) << e.message();
    EXPECT_NE(e.message().find(c.fragment), std::string::npos) << e.message();
  }
}

TEST_F(MultiPolyTest, ExponentSumsAreRefusedNeverWrapped) {
  ExprId top = pw(x, big("4294967295"));
  EXPECT_EQ(error_of(mul({top, x}), {x}).kind(), ConversionErrorKind::ExponentTooLarge);
  EXPECT_EQ(error_of(pw(pw(x, big("65536")), big("65536")), {x}).kind(), ConversionErrorKind::ExponentTooLarge);
  // A sum of exponents in two different variables is fine.
  EXPECT_EQ(conv(mul({top, pw(y, big("4294967295"))}), {x, y}).total_degree(), 8589934590ull);
  // MultiPoly::mul checks the same way.
  MultiPoly big_x = conv(top, {x});
  EXPECT_THROW(MultiPoly::mul(big_x, conv(x, {x})), ConversionError);
}

TEST_F(MultiPolyTest, PowersBeyondTheSizeCapAreRefusedBeforeBuilding) {
  ExprId sum = add({x, y, z, n(1)});
  EXPECT_EQ(error_of(pw(sum, n(1000000)), {x, y, z}).kind(), ConversionErrorKind::ExponentTooLarge);
  // Repeated squaring of a shared node reaches any degree in a few levels.
  ExprId p = add({x, y});
  for (int i = 0; i < 40; ++i) p = mul({p, p});
  EXPECT_EQ(error_of(p, {x, y}).kind(), ConversionErrorKind::ExponentTooLarge);
  ExprId q = x;
  for (int i = 0; i < 40; ++i) q = mul({q, q});
  EXPECT_EQ(error_of(q, {x}).kind(), ConversionErrorKind::ExponentTooLarge);
  // A single term stays a single term: its size is its coefficient.
  EXPECT_EQ(conv(pw(mul({n(3), x, y}), n(1000)), {x, y}).term_count(), 1u);
}

TEST_F(MultiPolyTest, DeepNestingConvertsWithoutRecursion) {
  ExprId e = x;
  for (int i = 0; i < 100000; ++i) e = pool.add_pair(e, n(1));
  MultiPoly p = conv(e, {x});
  EXPECT_EQ(p.display_with_pool(pool), "100000 + x");
  // The walk charges a budget per node: a small one stops it.
  Budget small(1000);
  EXPECT_THROW(MultiPoly::from_symbolic(e, {x}, pool, &small), LimitExceeded);
}

TEST_F(MultiPolyTest, TextForms) {
  ExprId e = add({mul({n(3), pw(x, n(2)), y}), mul({n(-2), y}), n(1)});
  MultiPoly p = xy(e);
  EXPECT_EQ(p.display_with_pool(pool), "1 - 2y + 3x^2y");
  EXPECT_EQ(p.to_string(), "1 - 2x1 + 3x0^2x1");
  EXPECT_EQ(p.debug_string(), "MultiPoly(vars=[ExprId(" + std::to_string(x) + "), ExprId(" + std::to_string(y) +
                                  ")], 1 - 2x1 + 3x0^2x1)");
  EXPECT_EQ(shown(mul({n(-1), x}), {x}), "-x");
  EXPECT_EQ(shown(add({x, n(-1)}), {x}), "-1 + x");
  EXPECT_EQ(shown(add({x, y}), {x, y}), "y + x");
  // A list entry that is not a Symbol is written by its position.
  MultiPoly q = MultiPoly::from_terms({x, n(7)}, {{{0, 1}, BigInt(int64_t{1})}});
  EXPECT_EQ(q.display_with_pool(pool), "x1");
}

TEST_F(MultiPolyTest, ToExprInternsTheCanonicalForm) {
  ExprId e = mul({add({x, n(1)}), add({x, n(-1)})});
  ExprId expected = pool.intern(AddNode{{n(-1), pool.mul({n(1), pw(x, n(2))})}});
  ExprId got = poly_normal(e, {x}, pool);
  const auto& terms = pool.node(got).as<AddNode>().terms;
  EXPECT_TRUE(std::is_sorted(terms.begin(), terms.end()));
  std::vector<ExprId> want = pool.node(expected).as<AddNode>().terms;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(terms, want);
  EXPECT_EQ(MultiPoly(std::vector<ExprId>{x}).to_expr(pool), n(0));
  // Converting the normal form back gives the same polynomial.
  EXPECT_EQ(conv(got, {x}), conv(e, {x}));
}

TEST_F(MultiPolyTest, ArithmeticNeedsOneVariableList) {
  MultiPoly a = xy(x), b = conv(x, {y, x});
  const char* kMismatch = "MultiPoly arithmetic requires both operands to share the same variable list";
  EXPECT_EQ(testing::contract_message([&] { MultiPoly::add(a, b); }), kMismatch);
  EXPECT_EQ(testing::contract_message([&] { MultiPoly::sub(a, b); }), kMismatch);
  EXPECT_EQ(testing::contract_message([&] { MultiPoly::mul(a, b); }), kMismatch);
  EXPECT_FALSE(MultiPoly::vars_match(a, b));
}

TEST_F(MultiPolyTest, ContentAndPrimitivePart) {
  MultiPoly p = conv(add({mul({n(6), x}), n(4)}), {x});
  EXPECT_EQ(p.integer_content(), BigInt(int64_t{2}));
  EXPECT_EQ(p.primitive_part().display_with_pool(pool), "2 + 3x");
  MultiPoly q = conv(mul({n(-6), x}), {x});
  EXPECT_EQ(q.integer_content(), BigInt(int64_t{6}));
  EXPECT_EQ(q.primitive_part().display_with_pool(pool), "-x");
  EXPECT_EQ(MultiPoly(std::vector<ExprId>{x}).integer_content(), BigInt());
  EXPECT_EQ(testing::contract_message([&] { p.div_integer(BigInt()); }), "division by zero");
}

TEST_F(MultiPolyTest, GcdAndDivisionCases) {
  MultiPoly a = xy(add({mul({n(6), pw(x, n(2)), y}), mul({n(6), x, pw(y, n(2))})}));
  MultiPoly b = xy(mul({n(4), x, y}));
  EXPECT_EQ(MultiPoly::gcd(a, b)->display_with_pool(pool), "2xy");
  MultiPoly mx = conv(mul({n(-1), x}), {x});
  EXPECT_EQ(MultiPoly::gcd(mx, mx)->display_with_pool(pool), "x");
  EXPECT_FALSE(MultiPoly::gcd(xy(x), conv(x, {y, x})));
  EXPECT_FALSE(MultiPoly::gcd(conv(n(0), {x}), conv(x, {x})));

  MultiPoly x2m1 = conv(add({pw(x, n(2)), n(-1)}), {x});
  EXPECT_EQ(MultiPoly::divides(x2m1, conv(add({x, n(-1)}), {x}))->display_with_pool(pool), "1 + x");
  EXPECT_FALSE(MultiPoly::divides(conv(add({pw(x, n(2)), n(1)}), {x}), conv(add({x, n(-1)}), {x})));
  MultiPoly zero(std::vector<ExprId>{x});
  EXPECT_NE(testing::contract_message([&] { MultiPoly::divides(x2m1, zero); }).find("zero polynomial"),
            std::string::npos);
  EXPECT_NE(testing::contract_message([&] { MultiPoly::divrem(x2m1, zero); }).find("zero polynomial"),
            std::string::npos);
}

// Sparse operands of degree 200 in six variables: the quotient's degree box
// (about 200^6 terms) passes the size caps, yet the divisions are small. They
// are divided term by term: exact ones give the cofactor back, inexact ones
// are absent, with a unit or a non-unit leading coefficient, and one whose
// quotient would be huge is refused as before.
TEST_F(MultiPolyTest, SparseDivisionsOfHighDegree) {
  std::mt19937_64 rng(2000);
  const std::vector<ExprId> vars{11, 12, 13, 14, 15, 16};
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    const MultiPoly g = test::random_multipoly(rng, vars, 6, 200, 50);
    const MultiPoly a = test::random_multipoly(rng, vars, 6, 200, 50);
    if (g.term_count() < 2 || a.is_zero()) continue;
    const MultiPoly ga = MultiPoly::mul(g, a);
    ASSERT_EQ(MultiPoly::divides(ga, g), a);
    ASSERT_EQ(MultiPoly::divides(ga, a), g);
    // One term changed: no longer a multiple.
    const MultiPoly off = MultiPoly::add(ga, MultiPoly::from_terms(vars, {{ExponentKey{1, 2, 3}, BigInt(1)}}));
    EXPECT_FALSE(MultiPoly::divides(off, g).has_value());
    // Off by a constant factor that the leading coefficient does not divide.
    EXPECT_FALSE(MultiPoly::divides(ga, MultiPoly::mul(g, MultiPoly::constant(vars, 1009))).has_value());
  }
  // (x^(2^32 - 1) + 1) / (x^2 + 1) builds a quotient term per step.
  const std::vector<ExprId> x{11};
  const MultiPoly a = MultiPoly::from_terms(x, {{ExponentKey{4294967295u}, BigInt(1)}, {ExponentKey{}, BigInt(1)}});
  const MultiPoly b = MultiPoly::from_terms(x, {{ExponentKey{2}, BigInt(1)}, {ExponentKey{}, BigInt(1)}});
  EXPECT_THROW(MultiPoly::divides(a, b), LimitExceeded);
  // (x^2 y^5 + x y^4) z^(2^31) / (x + y^(2^32 - 1)): the first quotient term
  // times y^(2^32 - 1) passes a's degree in y; wrapped to 32 bits, it would
  // cancel the second term and pass for an exact quotient.
  const std::vector<ExprId> xyz{11, 12, 13};
  const MultiPoly c = MultiPoly::from_terms(
      xyz, {{ExponentKey{2, 5, 2147483648u}, BigInt(1)}, {ExponentKey{1, 4, 2147483648u}, BigInt(1)}});
  const MultiPoly d = MultiPoly::from_terms(xyz, {{ExponentKey{1}, BigInt(1)}, {ExponentKey{0, 4294967295u}, BigInt(1)}});
  EXPECT_FALSE(MultiPoly::divides(c, d).has_value());
}

TEST_F(MultiPolyTest, FactorCases) {
  EXPECT_THROW(conv(n(0), {x}).factor_z(), FactorError);
  MultiPolyFactorization f = conv(add({mul({n(2), pw(x, n(2))}), n(-2)}), {x}).factor_z();
  EXPECT_EQ(f.constant, BigInt(int64_t{2}));
  ASSERT_EQ(f.factors.size(), 2u);
  std::set<std::string> shown_factors;
  for (const auto& [p, e] : f.factors) {
    EXPECT_EQ(e, 1);
    shown_factors.insert(p.display_with_pool(pool));
  }
  EXPECT_EQ(shown_factors, (std::set<std::string>{"-1 + x", "1 + x"}));
  MultiPolyFactorization c = conv(n(-5), {x}).factor_z();
  EXPECT_EQ(c.constant, BigInt(int64_t{-5}));
  EXPECT_TRUE(c.factors.empty());
  // A constant over an empty variable list lives on a one-variable context.
  EXPECT_EQ(MultiPoly::constant({}, 7).display_with_pool(pool), "7");
}

TEST_F(MultiPolyTest, UnivariateCrossings) {
  auto u = conv(add({n(3), mul({n(2), pw(x, n(2))})}), {x, y}).to_univariate_flint();
  ASSERT_TRUE(u);
  EXPECT_EQ(u->to_string(), "2*x^2+3");
  EXPECT_FALSE(xy(add({x, y})).to_univariate_flint());
  EXPECT_TRUE(xy(n(0)).to_univariate_flint()->is_zero());
  EXPECT_TRUE(MultiPoly::from_univariate_flint(FlintPoly(), {x, y}).is_zero());
  EXPECT_EQ(MultiPoly::from_univariate_flint(*u, {x, y}), conv(add({n(3), mul({n(2), pw(x, n(2))})}), {x, y}));
}

// --- identities on random inputs -----------------------------------------------------------

class MultiPolyRandom : public MultiPolyTest {
 protected:
  std::mt19937_64 rng{20261214};
  std::vector<ExprId> vars{x, y, z};
  MultiPoly random(int terms, uint32_t max_exp = 4, int64_t bound = 20) {
    return random_multipoly(rng, vars, terms, max_exp, bound);
  }
};

TEST_F(MultiPolyRandom, ArithmeticAgreesWithPointEvaluation) {
  for (int round = 0; round < 30; ++round) {
    MultiPoly a = random(6), b = random(5);
    auto pt = random_point(rng, vars.size());
    BigInt va = eval_at(a, pt), vb = eval_at(b, pt), want;
    mpz_mul(want.get_mutable(), va.get(), vb.get());
    EXPECT_EQ(eval_at(MultiPoly::mul(a, b), pt), want) << "seed round " << round;
    mpz_add(want.get_mutable(), va.get(), vb.get());
    EXPECT_EQ(eval_at(MultiPoly::add(a, b), pt), want);
    mpz_sub(want.get_mutable(), va.get(), vb.get());
    EXPECT_EQ(eval_at(MultiPoly::sub(a, b), pt), want);
    // Through an expression and back.
    EXPECT_EQ(conv(a.to_expr(pool), vars), a);
  }
}

TEST_F(MultiPolyRandom, FactorsMultiplyBack) {
  for (int round = 0; round < 12; ++round) {
    MultiPoly a = random(4, 3), b = random(4, 3);
    if (a.is_zero() || b.is_zero()) continue;
    MultiPoly ab = MultiPoly::mul(a, MultiPoly::mul(b, b));
    MultiPolyFactorization f = ab.factor_z();
    EXPECT_EQ(f.expand(), ab) << "round " << round;
  }
}

TEST_F(MultiPolyRandom, GcdDividesBothAndLeavesCoprimeCofactors) {
  for (int round = 0; round < 15; ++round) {
    MultiPoly g = random(3, 3), a = random(4, 3), b = random(4, 3);
    if (g.is_zero() || a.is_zero() || b.is_zero()) continue;
    MultiPoly ga = MultiPoly::mul(g, a), gb = MultiPoly::mul(g, b);
    auto h = MultiPoly::gcd(ga, gb);
    ASSERT_TRUE(h);
    EXPECT_GT(h->leading_sign(), 0);
    auto qa = MultiPoly::divides(ga, *h), qb = MultiPoly::divides(gb, *h);
    ASSERT_TRUE(qa && qb);
    EXPECT_TRUE(MultiPoly::gcd(*qa, *qb)->is_constant_value(1));
    // The constructed common factor divides the gcd.
    EXPECT_TRUE(MultiPoly::divides(*h, g.primitive_part()));
  }
}

TEST_F(MultiPolyRandom, DivisionWithRemainderRecombines) {
  for (int round = 0; round < 20; ++round) {
    MultiPoly a = random(6), b = random(3);
    if (b.is_zero()) continue;
    MultiPoly::DivRem qr = MultiPoly::divrem(a, b);
    EXPECT_EQ(MultiPoly::add(MultiPoly::mul(b, qr.quotient), qr.remainder), a);
  }
}

}  // namespace
}  // namespace quorvane
