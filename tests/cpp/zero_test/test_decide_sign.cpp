// The sign of a value, the place of a value against a cut, and the values of
// an expression near a point: tables of cases that force each proof (a
// number, the domains, a ball at each precision, the zero test), each
// placement (off, on a piece, at an end, undecided) of every kind of cut, and
// the parts of calls checked against std::complex at the point.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <optional>
#include <string>

#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/kernel/subs.hpp"
#include "core/zero_test/cut_place.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/near_point.hpp"
#include "core/zero_test/zero_test.hpp"
#include "tests/cpp/support/parsed_fixture.hpp"

namespace quorvane {
namespace {

class SignTest : public test::ParsedExprFixture {
 protected:
  SignTest() {
    names.emplace("p", p);
    names.emplace("c", c);
  }
  ExprId p = pool.symbol("p", Domain::Positive);
  ExprId c = pool.symbol("c", Domain::Complex);
  ExprId i() { return pool.func(FunctionHead::Sqrt, {n(-1)}); }
};

constexpr std::optional<int8_t> kUnknown = std::nullopt;
constexpr std::optional<size_t> kNoPick = std::nullopt;

TEST_F(SignTest, EachProofDecidesAndNothingIsGuessed) {
  struct Case {
    const char* text;
    std::optional<int8_t> sign;
  };
  const Case cases[] = {
      // Numbers.
      {"-3/7", -1}, {"0", 0},
      // The domains, for every value of the symbols.
      {"exp(1)", 1}, {"p + 1", 1}, {"-p^2 - 1", -1}, {"x^2 + 1", 1},
      // A ball at the first precision, and one only a later precision settles:
      // 10^-100 beside a cancellation of two equal values.
      {"log(2) - 69/100", 1}, {"69/100 - log(2)", -1},
      {"sin(1)^2 + cos(1)^2 - 1 + 10^-100", 1}, {"sin(1)^2 + cos(1)^2 - 1 - 10^-100", -1},
      // The zero test where every ball holds 0.
      {"sin(1)^2 + cos(1)^2 - 1", 0}, {"sqrt(2)^2 - 2", 0},
      // Unknown: a real symbol of either sign, a value off the reals, a
      // complex symbol, and a difference below every ball that the zero
      // test cannot place.
      {"x", kUnknown}, {"x - 1", kUnknown}, {"sqrt(-2)", kUnknown}, {"c", kUnknown},
      {"log(10^80 + exp(-5000)) - log(10^80)", kUnknown},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(decide_sign(e(k.text), pool), k.sign);
  }
}

// The value min and max pick (the table's picked_argument): the least or the
// greatest where the order is proven, strictly or with a tie, checked against
// each row's own double value where the values are apart; absent where an
// order is not proven, never guessed.
TEST_F(SignTest, MinAndMaxPickTheValueTheirOrderProves) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<size_t> least, greatest;
    bool strict;
  };
  const Case cases[] = {
      {"-4", "0", 0, 1, true}, {"1/3", "-7/2", 1, 0, true}, {"5", "5", 0, 0, false},
      // Irrational values, ordered by their balls or by the domains.
      {"sqrt(2)", "7/5", 1, 0, true}, {"-4*atan(1)", "-1", 0, 1, true}, {"-p - 1", "0", 0, 1, true},
      {"sqrt(2)^2", "2", 0, 0, false},
      // Not ordered: a real symbol, a value off the reals, gamma(1/2)^2 and
      // pi, equal but not proven so.
      {"x", "0", kNoPick, kNoPick, false}, {"sqrt(-2)", "1", kNoPick, kNoPick, false},
      {"gamma(1/2)^2", "4*atan(1)", kNoPick, kNoPick, false},
  };
  size_t rows = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    if (row.picked_argument == PickedArgument::None) continue;
    ++rows;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(row.name()) + "(" + k.a + ", " + k.b + ")");
      const ExprId values[] = {e(k.a), e(k.b)};
      const std::optional<PickedValue> got = picked_argument_value(row.picked_argument, values, pool);
      const std::optional<size_t> want = row.picked_argument == PickedArgument::Least ? k.least : k.greatest;
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!got) continue;
      EXPECT_EQ(got->index, *want);
      EXPECT_EQ(got->strict, k.strict);
      if (!k.strict) continue;
      const std::array<double, 2> d{eval_expr(values[0], {{p, 1.0}}, pool).value(),
                                    eval_expr(values[1], {{p, 1.0}}, pool).value()};
      EXPECT_EQ(row.numeric_f64(std::span<const double>(d)).value(), d[got->index]);
    }
  }
  EXPECT_EQ(rows, 2u);  // min, max
}

// A difference of one-sided values (or of two sides' coefficients) is
// "different" only where it is nonzero at every value of its symbols:
// decide_zero's False for one with symbols says only that it is not 0 at
// all of them.
TEST_F(SignTest, ZeroAtEveryValueOfTheSymbols) {
  struct Case {
    const char* text;
    Truth zero;
  };
  // min(x, 0) and min(x, -1), which the parser does not read.
  names.emplace("m0", pool.func("min", {x, n(0)}));
  names.emplace("m1", pool.func("min", {x, n(-1)}));
  const Case cases[] = {
      {"0", Truth::True}, {"x - x", Truth::True}, {"m0 - m0", Truth::True},
      {"1", Truth::False}, {"sqrt(2) - 7/5", Truth::False}, {"p + 1", Truth::False}, {"x^2 + 1", Truth::False},
      {"(x + 1) - x", Truth::False},
      // Steps of arguments a number of size at least 1 apart.
      {"floor(x + 1) - floor(x)", Truth::False}, {"ceil(x) - ceil(x - 3/2)", Truth::False},
      {"floor(x + 1/2) - floor(x)", Truth::Unknown}, {"floor(x + 1) - ceil(x)", Truth::Unknown},
      // 0 for x <= -1, for x in (-1/2, 1/2], for x = 0: generically nonzero only.
      {"m0 - m1", Truth::Unknown}, {"floor(1/2 - x)", Truth::Unknown}, {"x", Truth::Unknown},
      {"2*abs(x)", Truth::Unknown},
      // Zero, but not proven so.
      {"gamma(1/2)^2 - 4*atan(1)", Truth::Unknown},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(decide_zero_at_every_value(e(k.text), pool), k.zero);
  }
  // decide_zero's own answer for the generic ones: not 0 at every value.
  EXPECT_EQ(decide_zero(e("m0 - m1"), pool).truth, Truth::False);
}

// A step of a number strictly between two of its breaks is its value there
// (the value on both sides of a step met one level up: sign(exp(floor(x)))
// is sign(e^-1) below 0), checked against the row's own double value; at a
// break, past the doubles, with a symbol, or for a row that does not jump,
// nothing.
TEST_F(SignTest, StepsOfNumbersBetweenTheirBreaks) {
  struct Case {
    const char* call;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"floor(4*atan(1))", 3}, {"ceil(cos(1))", 1},          {"ceil(cos(-1))", 1},     {"round(exp(1))", 3},
      {"round(-exp(1))", -3},  {"sign(exp(-1))", 1},         {"sign(-sqrt(2))", -1},   {"floor(-sqrt(2))", -2},
      {"ceil(atan(2) - 1/3)", 1}, {"round(log(3) + 1/2)", 2}, {"floor(sin(1))", 0},
      // At a break: round(5/2) and floor(sqrt(2)^2) are no values between two.
      {"round(5/2)", std::nullopt}, {"floor(sqrt(2)^2)", std::nullopt},
      {"sign(gamma(1/2)^2 - 4*atan(1))", std::nullopt}, {"floor(10^20*exp(1))", std::nullopt},
      {"floor(x + 1/2)", std::nullopt}, {"abs(exp(-1))", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    const ExprId call = e(k.call);
    ASSERT_EQ(pool.kind(call), NodeKind::Func);
    const PrimitiveRow* row = builtin_row(pool.function_head(call));
    ASSERT_NE(row, nullptr);
    const ExprId v = pool.node(call).as<FuncNode>().args[0];
    const std::optional<BigRat> got = step_value_between_breaks(*row, v, pool);
    ASSERT_EQ(got.has_value(), k.value.has_value());
    if (!got) continue;
    EXPECT_EQ(*got, BigRat::from_i64(*k.value));
    const std::array<double, 1> d{eval_expr(v, {}, pool).value()};
    EXPECT_EQ(row->numeric_f64(std::span<const double>(d)).value(), static_cast<double>(*k.value));
  }
  // Skipped: a value whose double lies on a break is not asked about (its
  // proof is the zero test), one beside a break still is, within a double's
  // rounding of it too.
  const auto skipped = [&](const char* call) {
    const ExprId c = e(call);
    return step_value_between_breaks(*builtin_row(pool.function_head(c)), pool.node(c).as<FuncNode>().args[0], pool,
                                     nullptr, StepDoubles::Skipped);
  };
  EXPECT_FALSE(skipped("round(3/2 + sin(7/3 - 7/3))").has_value());
  EXPECT_FALSE(skipped("sign(sin(7/3 - 7/3))").has_value());
  EXPECT_FALSE(skipped("floor(2 + 10^(-30)*exp(1))").has_value());
  EXPECT_EQ(skipped("floor(2 + exp(-1))"), BigRat::from_i64(2));
  EXPECT_EQ(skipped("sign(exp(-1))"), BigRat::from_i64(1));
  EXPECT_EQ(step_value_between_breaks(*builtin_row(FunctionHead::Floor), e("2 + 10^(-30)*exp(1)"), pool),
            BigRat::from_i64(2));
}

TEST_F(SignTest, SignsAtAPointHoldOnlyWhereTheDomainsSpeakOfThePoint) {
  // p is positive, but at the point 0 it is 0: the domains speak of every
  // value of p, not of the point outside them.
  SignsNearPoint at_zero(pool, p, n(0));
  EXPECT_EQ(at_zero.at_point(p), int8_t{0});
  EXPECT_EQ(at_zero.at_point(e("p + 1")), int8_t{1});
  EXPECT_EQ(at_zero.at_point(e("p - 1")), int8_t{-1});
  SignsNearPoint at_two(pool, x, n(2));
  EXPECT_EQ(at_two.at_point(e("x^2 - 4")), int8_t{0});
  EXPECT_EQ(at_two.at_point(e("x - sqrt(3)")), int8_t{1});
  EXPECT_EQ(at_two.at_point(e("x*y")), kUnknown);
}

TEST_F(SignTest, PlacesAgainstEveryKindOfCut) {
  struct Case {
    BranchCuts cuts;
    const char* re;
    const char* im;
    CutPlace place;
    int8_t piece;
  };
  const CutPlace off = CutPlace::Off, on = CutPlace::On, end = CutPlace::End, no = CutPlace::Undecided;
  const BranchCuts negative = BranchCuts::NegativeReals, beyond = BranchCuts::RealsBeyondOne,
                   imaginary = BranchCuts::ImaginaryBeyondOne;
  const Case cases[] = {
      {negative, "2", "0", off, 0},      {negative, "-2", "x^2 + 1", off, 0}, {negative, "-2", "0", on, -1},
      {negative, "0", "0", end, -1},     {negative, "1 - log(3)", "sin(1)^2 + cos(1)^2 - 1", on, -1},
      {negative, "x", "0", no, 0},       {negative, "-1", "x", no, 0},
      {beyond, "1/2", "x", off, 0},      {beyond, "3", "1", off, 0},       {beyond, "3", "0", on, 1},
      {beyond, "-3", "0", on, -1},       {beyond, "1", "0", end, 1},       {beyond, "sqrt(2)^2 - 3", "0", end, -1},
      {beyond, "3", "x", no, 0},         {beyond, "1", "x", no, 0},
      {imaginary, "1", "5", off, 0},     {imaginary, "0", "1/2", off, 0},  {imaginary, "0", "5", on, 1},
      {imaginary, "0", "-5", on, -1},    {imaginary, "0", "1", end, 1},    {imaginary, "0", "-1", end, -1},
      {BranchCuts::None, "-2", "0", no, 0}, {BranchCuts::Unlisted, "-2", "0", no, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.re) + " + i·(" + k.im + ")");
    const CutPlacement got = place_against_cut(pool, k.cuts, {e(k.re), e(k.im)});
    EXPECT_EQ(got.place, k.place);
    if (got.place == CutPlace::On || got.place == CutPlace::End) {
      EXPECT_EQ(got.piece, k.piece);
    }
  }
}

TEST_F(SignTest, RealNearAPoint) {
  ValuesNearPoint at_zero(pool, x, n(0));
  struct Case {
    const char* text;
    bool real;
  };
  const Case cases[] = {
      {"x^2 + y", true},           {"sqrt(x + 1)", true},      {"log(2 - x)", true},   {"asin(x/2)", true},
      {"atan(x) + exp(x)", true},  {"p^(1/3)", true},          {"(x + 1)^(2/3)", true},
      {"sqrt(x - 1)", false},      {"log(x)", false},          {"asin(x + 1)", false}, {"c*x", false},
      {"(x - 1)^(1/3)", false},    {"sqrt(-1)*x", false},      {"EllipticK(x)", false},
      // A constant is real where its value is, at the end of a cut too
      // (acos(-1) = pi was not, and a step at x = pi had no side).
      {"floor(x - acos(-1))", true}, {"sqrt(0)*x + asin(1)", true}, {"acos(2)*x", false},
      {"log(-1) + x", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(at_zero.real_near_point(e(k.text)), k.real);
  }
}

// The parts of values off the reals at x = 1/3, against std::complex.
TEST_F(SignTest, PartsAgreeWithComplexArithmetic) {
  ValuesNearPoint near(pool, x, q(1, 3));
  const ExprId at = q(1, 3);
  const ExprId I = i();
  struct Case {
    const char* what;
    ExprId e;
    std::complex<double> want;
  };
  const double t = 1.0 / 3;
  const std::complex<double> j(0, 1);
  const Case cases[] = {
      {"(x + i)^3", pw(add({x, I}), n(3)), std::pow(t + j, 3.0)},
      {"1/(x - 2i)", pw(add({x, mul({n(-2), I})}), n(-1)), 1.0 / (t - 2.0 * j)},
      {"exp(x + i x)", pool.func("exp", {add({x, mul({I, x})})}), std::exp(t + j * t)},
      {"log(1 + i x)", pool.func("log", {add({n(1), mul({I, x})})}), std::log(1.0 + j * t)},
      {"sqrt(2 - i x)", pool.func("sqrt", {add({n(2), mul({n(-1), I, x})})}), std::sqrt(2.0 - j * t)},
      {"log(x - 2)", pool.func("log", {add({x, n(-2)})}), std::log(std::complex<double>(t - 2, 0))},
      {"sqrt(x - 2)", pool.func("sqrt", {add({x, n(-2)})}), std::sqrt(std::complex<double>(t - 2, 0))},
      {"(x - 2)^(1/3)", pw(add({x, n(-2)}), q(1, 3)), std::pow(std::complex<double>(t - 2, 0), 1.0 / 3)},
  };
  BallEvaluator balls(128);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::optional<ComplexParts> z = near.parts(k.e);
    ASSERT_TRUE(z.has_value());
    const auto value = [&](ExprId part) {
      const std::optional<ArbBall> b = balls.eval(substitute(pool, part, {{x, at}}), pool);
      EXPECT_TRUE(b.has_value());
      return b ? b->mid().to_double() : 0.0;
    };
    EXPECT_NEAR(value(z->re), k.want.real(), 1e-12);
    EXPECT_NEAR(value(z->im), k.want.imag(), 1e-12);
  }
  // A call whose parts the table does not write: none.
  EXPECT_FALSE(near.parts(pool.func("asin", {add({n(2), mul({I, x})})})).has_value());
}

}  // namespace
}  // namespace quorvane
