// Whether an expression has a value: one table of the constants the
// integrator, the sums, the matrices and the limits each refused in their own
// way (a value taken where any of them proved none was a wrong answer), the
// values beside them, the doubts, what the verdict names, and chains and
// shared DAGs read in time linear in their distinct nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/parse/parser.hpp"
#include "core/zero_test/undefined_at.hpp"
#include "core/zero_test/zero_test.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class UndefinedAtTest : public test::ExprFixture {
 protected:
  SymbolTable names{{"x", x}, {"y", y}, {"k", sym("k")}};
  ExprId e(const char* text) { return parse_expr(text, pool, names); }
  ExprId i() { return pool.func(FunctionHead::Sqrt, {n(-1)}); }
  ExprId half_pi() { return mul({n(2), pool.func(FunctionHead::Atan, {n(1)})}); }
  std::string verdict(const UndefinedAnswer& u) {
    const char* t = u.truth == Truth::True ? "no value" : u.truth == Truth::False ? "a value" : "in doubt";
    return std::string(t) + (u.at ? " at " + text(*u.at) : "");
  }
};

// The constants the integrator, the sums, the matrices and the limits each
// refused in their own way, and the values and doubts beside them; a comment
// names the areas that took a constant for a value before.
TEST_F(UndefinedAtTest, PolesOfEveryColumnAndEveryWayOfWritingThem) {
  struct Case {
    const char* what;
    ExprId e;
  };
  const Case without_a_value[] = {
      // Poles written with numbers.
      {"1/0", e("1/0")},
      {"x·0^-1 (integration)", mul({x, pw(n(0), n(-1))})},
      {"0^(-1/2) (limits took it for a value)", pw(n(0), q(-1, 2))},
      {"0^-0.5 (sums; matrices were in doubt)", pw(n(0), flt(-0.5))},
      {"1/0.0 (sums)", pw(flt(0.0), n(-1))},
      {"NaN (integration and limits took it)", mul({n(1), flt(std::nan(""))})},
      {"infinite Float", flt(INFINITY)},
      {"log 0", e("log(0)")},
      {"log 0.0", pool.func("log", {flt(0.0)})},
      {"Γ(-1)", pool.func("gamma", {n(-1)})},
      {"Γ(-1.0) (integration and limits took it)", pool.func("gamma", {flt(-1.0)})},
      {"K(1)", e("EllipticK(1)")},
      {"K(√2² - 1), through the square root", e("EllipticK(sqrt(2)^2 - 1)")},
      {"F(2 | 1), past the quarter period", e("EllipticF(2, 1)")},
      {"F(1.6 | 1)", pool.func("EllipticF", {flt(1.6), n(1)})},
      {"log(1 - 1)", e("log(1 - 1)")},
      // Bases and arguments the zero test proves zero.
      {"1/(x - x)", e("1/(x - x)")},
      {"(x - x)^-2", e("(x - x)^(-2)")},
      {"1/sin(0)", e("1/sin(0)")},
      {"1/(√2² - 2)", e("1/(sqrt(2)^2 - 2)")},
      {"x/(sin² x + cos² x - 1)", e("x/(sin(x)^2 + cos(x)^2 - 1)")},
      {"log(x - x)", e("log(x - x)")},
      {"log(1/0)", e("log(1/0)")},
      {"Γ(√4 - 3)", e("gamma(sqrt(4) - 3)")},
      {"Γ(x - x - 2)", e("gamma(x - x - 2)")},
      {"Γ(log(exp(-3))) (integration and sums took it)",
       pool.func("gamma", {pool.func("log", {pool.func("exp", {n(-3)})})})},
      {"log(Γ(x - x - 2)^2)", e("log(gamma(x - x - 2)^2)")},
      // Zero to an exponent no exact reading takes, below 0 by its ball or
      // by its symbols' domains (every area took these for values).
      {"0^(-π)", pw(n(0), neg(mul({n(4), pool.func("atan", {n(1)})})))},
      {"0^(-√3)", e("0^(-sqrt(3))")},
      {"0^log(exp(-1))", pw(n(0), pool.func("log", {pool.func("exp", {n(-1)})}))},
      {"(x - x)^(-√2)", e("(x - x)^(-sqrt(2))")},
      {"(x - x)^(-p), p > 0", pw(add({x, neg(x)}), neg(pool.symbol("p", Domain::Positive)))},
      {"K(sin² x + cos² x) (integration and sums)", e("EllipticK(sin(x)^2 + cos(x)^2)")},
      {"K(x - x + 1)", e("EllipticK(x - x + 1)")},
      // Poles at irrational points, found by the value at a point.
      {"tan(π/2) (integration, sums and limits took it)", pool.func("tan", {half_pi()})},
      {"tan(-3π/2)", pool.func("tan", {mul({n(-3), half_pi()})})},
      {"tan(x - x + π/2)", pool.func("tan", {add({x, neg(x), half_pi()})})},
      {"F(π/2 | 1)", pool.func("EllipticF", {half_pi(), n(1)})},
      // acos(0) is π/2 by the table's pi_multiple column (it was undecided).
      {"F(acos(0) | 1)", e("EllipticF(acos(0), 1)")},
      {"tan(acos(0))", e("tan(acos(0))")},
      {"tan(-3·asin(1))", e("tan(-3*asin(1))")},
      {"F(-π/2 | 1.0)", pool.func("EllipticF", {neg(half_pi()), flt(1.0)})},
      {"F(√3 | 1), an amplitude past π/2", e("EllipticF(sqrt(3), 1)")},
      {"F(√3 | x - x + 1)", e("EllipticF(sqrt(3), x - x + 1)")},
      {"F(√3 | sin(π/2)), the parameter 1 by the sine's exact angle",
       pool.func("EllipticF", {e("sqrt(3)"), pool.func("sin", {half_pi()})})},
      {"Π(1; π/2 | 1/2)", pool.func("EllipticPi", {n(1), half_pi(), q(1, 2)})},
      {"Π(1; √3 | x), every m", e("EllipticPi(1, sqrt(3), x)")},
      {"atan(i)", pool.func("atan", {i()})},
      {"atan(-i)", pool.func("atan", {neg(i())})},
      {"tanh(i·π/2)", pool.func("tanh", {mul({half_pi(), i()})})},
      {"tanh(-3i·π/2)", pool.func("tanh", {mul({n(-3), half_pi(), i()})})},
      // Inside any node: a Piecewise branch, an unknown function's argument.
      {"in a Piecewise branch", pool.piecewise({{pool.gt(x, n(0)), e("log(0)")}}, n(1))},
      {"inside an unknown call", pool.func("h", {e("1/(x - x)")})},
  };
  const ExprId tiny = pool.rational(BigInt(int64_t{1}), BigInt::pow(BigInt(int64_t{10}), 30));
  const Case values[] = {
      // Values.
      {"0^2", pw(n(0), n(2))},
      {"x^-1", pw(x, n(-1))},
      {"2^-70·x", mul({pw(n(2), n(-70)), x})},
      {"(√2 - 1)^-1", e("(sqrt(2) - 1)^(-1)")},
      {"Γ(x + 1)", e("gamma(x + 1)")},
      {"Γ(1/2 + x - x)", e("gamma(1/2 + x - x)")},
      {"Γ(-3/2)", pool.func("gamma", {q(-3, 2)})},
      {"Γ(-0.5)", pool.func("gamma", {flt(-0.5)})},
      {"K(x)", e("EllipticK(x)")},
      {"E(1) = 1", e("EllipticE(1)")},
      {"log(x + 2)", e("log(x + 2)")},
      {"log(-1) = iπ", pool.func("log", {n(-1)})},
      {"exp(1000)", e("exp(1000)")},
      {"an unknown function at 0", pool.func("h", {n(0)})},
      {"tan(1)", e("tan(1)")},
      {"tan(x)", e("tan(x)")},
      {"tan(π/4)", e("tan(atan(1))")},
      {"tan(asin(1/2)) = tan(π/6)", e("tan(asin(1/2))")},
      {"tan(π/2 + x)", pool.func("tan", {add({half_pi(), x})})},
      {"tan(π/2 + 10^-6)", pool.func("tan", {add({half_pi(), q(1, 1000000)})})},
      {"F(1 | 1), within the quarter period", e("EllipticF(1, 1)")},
      {"F(π/2 - 10^-30 | 1)", pool.func("EllipticF", {add({half_pi(), neg(tiny)}), n(1)})},
      {"F(π/2 | 1/2)", pool.func("EllipticF", {half_pi(), q(1, 2)})},
      {"F(x | 1)", e("EllipticF(x, 1)")},
      {"F(√3 | x)", e("EllipticF(sqrt(3), x)")},
      {"Π(1/3; √3 | 1/2)", e("EllipticPi(1/3, sqrt(3), 1/2)")},
      {"atan(x + 1)", e("atan(x + 1)")},
      {"tanh(π/2)", pool.func("tanh", {half_pi()})},
      // Zero to an exponent above 0 or proven 0 (0^0 = 1); to a symbol's
      // power, not judged (0^y is 0 for y > 0, as x^-1 is a value).
      {"0^π", pw(n(0), mul({n(4), pool.func("atan", {n(1)})}))},
      {"0^sin(π)", pw(n(0), pool.func("sin", {mul({n(4), pool.func("atan", {n(1)})})}))},
      {"0^(log(exp(-3)) + 3)", pw(n(0), add({pool.func("log", {pool.func("exp", {n(-3)})}), n(3)}))},
      {"0^y", pw(n(0), y)},
      {"(x - x)^y", pw(add({x, neg(x)}), y)},
      {"(x + 1)^-π", pw(add({x, n(1)}), neg(mul({n(4), pool.func("atan", {n(1)})})))},
      // Not judged: a limit point and an order term (holds_non_value).
      {"∞", pool.pos_infinity()},
      {"O(x)", pool.big_o(x)},
  };
  const Case doubts[] = {
      // The zero test cannot place the base or the argument.
      {"1/(√(xy) - √x·√y), zero for x, y > 0 only", e("1/(sqrt(x*y) - sqrt(x)*sqrt(y))")},
      {"log(√(xy) - √x·√y)", e("log(sqrt(x*y) - sqrt(x)*sqrt(y))")},
      {"F(Γ(1/2)²/2 | 1), at the edge (Γ(1/2)² = π)", e("EllipticF(gamma(1/2)^2/2, 1)")},
      {"F(√3 | Γ(1/2)²/π), a parameter not proven 1", e("EllipticF(sqrt(3), gamma(1/2)^2/(4*atan(1)))")},
      // Zero to an exponent whose sign nothing settles (it is 0: Γ(1/2)² = π).
      {"0^(Γ(1/2)²/π - 1)", e("0^(gamma(1/2)^2/(4*atan(1)) - 1)")},
      {"(x - x)^(Γ(1/2)²/π - 1)", e("(x - x)^(gamma(1/2)^2/(4*atan(1)) - 1)")},
  };
  std::vector<ExprId> all;
  std::vector<Truth> want;
  for (const auto& [cases, truth] : {std::pair{std::span<const Case>(without_a_value), Truth::True},
                                     std::pair{std::span<const Case>(values), Truth::False},
                                     std::pair{std::span<const Case>(doubts), Truth::Unknown}}) {
    for (const Case& c : cases) {
      const UndefinedAnswer u = undefined_at(c.e, pool);
      EXPECT_EQ(u.truth, truth) << c.what << ": " << text(c.e) << " is " << verdict(u);
      all.push_back(c.e);
      want.push_back(truth);
    }
  }
  // One question about them all answers each the same.
  const std::vector<UndefinedAnswer> each = undefined_at_each(all, pool);
  for (size_t k = 0; k < all.size(); ++k) EXPECT_EQ(each[k].truth, want[k]) << text(all[k]);
}

// The verdict names what it rests on: the difference proven zero or in doubt,
// nothing for a pole written with numbers; a doubt carries the balls'
// evidence where every ball held zero (the sums refuse on it).
TEST_F(UndefinedAtTest, TheVerdictNamesItsDifference) {
  struct Case {
    ExprId e;
    const char* verdict;
  };
  const Case cases[] = {
      {e("1/(x - x)"), "no value at (x + (x * -1))"},
      {e("log(1 - 1)"), "no value"},
      {e("1/0 + 1/(x - x)"), "no value"},  // the literal pole first
      {e("EllipticK(x - x + 1)"), "no value at (-1 + (1 + (x + (x * -1))))"},
      {e("gamma(x + 1)"), "a value"},
      {e("1/(sqrt(x*y) - sqrt(x)*sqrt(y))"), "in doubt at (sqrt((x * y)) + (-1 * (sqrt(x) * sqrt(y))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(undefined_at(c.e, pool)), c.verdict) << text(c.e);
  // |x| - x is zero at every positive sample point and nothing proves it:
  // a doubt with the balls' evidence of zero. So is a Γ whose argument the
  // zero test cannot place at its pole -2.
  const UndefinedAnswer abs = undefined_at(e("1/(abs(x) - x)"), pool);
  EXPECT_EQ(abs.truth, Truth::Unknown);
  EXPECT_TRUE(abs.numerically_zero);
  const UndefinedAnswer gamma_doubt = undefined_at(e("gamma(sqrt(x*y) - sqrt(x)*sqrt(y) - 2)"), pool);
  EXPECT_EQ(gamma_doubt.truth, Truth::Unknown);
}

// With stop_at_doubt the zero test stops at the first difference it does not
// prove nonzero: those after it that no ball proves nonzero stay in doubt,
// unasked.
TEST_F(UndefinedAtTest, StopAtDoubtLeavesTheRestInDoubt) {
  const std::vector<ExprId> ids{e("1/(x + 1)"), e("1/(abs(x) - x)"), e("1/(x - x)"), e("1/(x + 2)"), e("log(3)")};
  auto truths = [](const std::vector<UndefinedAnswer>& answers) {
    std::vector<Truth> out;
    for (const UndefinedAnswer& u : answers) out.push_back(u.truth);
    return out;
  };
  using enum Truth;
  EXPECT_EQ(truths(undefined_at_each(ids, pool)), (std::vector<Truth>{False, Unknown, True, False, False}));
  EXPECT_EQ(truths(undefined_at_each(ids, pool, nullptr, /*stop_at_doubt=*/true)),
            (std::vector<Truth>{False, Unknown, Unknown, False, False}));
}

// Nested values asked one after another (every level of a chain, as the
// limits' continuity guard asks them) share what is kept, and a chain of
// calls with poles 5000 deep, or a sum doubled 20000 times through sharing,
// costs its distinct nodes (the readings this one replaces were quadratic in
// the depth of a chain of calls).
TEST_F(UndefinedAtTest, ChainsAndSharedNodesAreReadOnce) {
  std::vector<ExprId> levels{n(3)};
  for (int k = 0; k < 5000; ++k) levels.push_back(pool.func("log", {add({levels.back(), n(2)})}));
  ExprId tans = x;
  for (int k = 0; k < 5000; ++k) tans = pool.func("tan", {tans});
  ExprId shared = e("gamma(x + 1)");
  for (int k = 0; k < 20000; ++k) shared = add({mul({shared, shared}), x});
  UndefinedAt reading(pool);
  for (size_t k = 0; k < levels.size(); k += 500) EXPECT_EQ(reading.answer(levels[k]).truth, Truth::False) << k;
  EXPECT_EQ(reading.answer(levels.back()).truth, Truth::False);
  EXPECT_EQ(undefined_at(tans, pool).truth, Truth::False);
  EXPECT_EQ(undefined_at(shared, pool).truth, Truth::False);
  const ExprId pole = pool.func("log", {add({levels.back(), neg(levels.back())})});
  EXPECT_EQ(reading.answer(pole).truth, Truth::True);
  EXPECT_EQ(undefined_at(pool.func("h", {levels.back(), pole}), pool).truth, Truth::True);
}

// The values of e <- 1/(e + x) at 0 as the limits' continuity guard asks
// them, every level in turn: each holds the literal 0^-1 of the levels below,
// so no level's base is a question for the zero test (asking each one read
// its whole sub-chain again, the square of the depth in work charged).
TEST_F(UndefinedAtTest, LevelsAboveAPoleWrittenWithNumbersAskNothing) {
  constexpr int kDepth = 2000;
  std::vector<ExprId> levels{pw(n(0), n(-1))};
  for (int k = 1; k < kDepth; ++k) levels.push_back(pw(add({levels.back(), x}), n(-1)));
  Budget budget(uint64_t{200} * kDepth);
  UndefinedAt reading(pool, &budget);
  for (ExprId level : levels) ASSERT_EQ(reading.answer(level).truth, Truth::True);
  // Levels with no such pole below are still asked about, in the same reading.
  const ExprId inner = pw(add({x, n(1)}), n(-1));
  const UndefinedAnswer zero_base = reading.answer(pw(add({inner, neg(inner)}), n(-1)));
  EXPECT_EQ(zero_base.truth, Truth::True);
  EXPECT_TRUE(zero_base.at.has_value());
  EXPECT_EQ(reading.answer(pw(add({inner, n(1)}), n(-1))).truth, Truth::False);
}

}  // namespace
}  // namespace quorvane
