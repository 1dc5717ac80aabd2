// possible_signs: the signs an expression can take, from its symbols' domains.
#include <gtest/gtest.h>

#include "core/kernel/sign.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// The four symbols differ only in their domain, so a row of the table that changes the symbol
// changes nothing but what is known of its sign.
class Signs : public test::ExprFixture {
 protected:
  ExprId pos = pool.symbol("p", Domain::Positive);
  ExprId nonneg = pool.symbol("m", Domain::NonNegative);
  ExprId nonzero = pool.symbol("u", Domain::NonZero);
  ExprId cx = pool.symbol("c", Domain::Complex);
};

// Masks are or-ed together and each row compares the whole mask, so an answer that is too wide
// fails as surely as one that misses a sign.
constexpr uint8_t N = kSignNegative, Z = kSignZero, P = kSignPositive, U = kSignUnknown, R = kSignAnyReal;

TEST_F(Signs, TableOfCases) {
  struct Case {
    const char* what;
    ExprId e;
    uint8_t signs;
  };
  // In "p + m" one strictly positive term rules out zero, whereas "m + m²" has none, so zero stays
  // possible.
  const Case cases[] = {
      {"-3", n(-3), N},
      {"0", n(0), Z},
      {"2/3", q(2, 3), P},
      {"positive symbol", pos, P},
      {"real symbol", x, R},
      {"complex symbol", cx, R | U},
      {"-p", neg(pos), N},
      {"-p - 1", add({neg(pos), n(-1)}), N},
      {"p + m", add({pos, nonneg}), P},
      {"m + m²", add({nonneg, pw(nonneg, n(2))}), Z | P},
      {"p - 1 may be any sign", add({pos, n(-1)}), R},
      {"x²", pw(x, n(2)), Z | P},
      {"u²", pw(nonzero, n(2)), P},
      {"(-p)³", pw(neg(pos), n(3)), N},
      {"p^(-1/2)", pw(pos, q(-1, 2)), P},
      {"x^(1/2) may not be real", pw(x, q(1, 2)), R | U},
      {"m^-1 is undefined at 0", pw(nonneg, n(-1)), R | U},
      {"exp(x)", fn("exp", {x}), P},
      {"-exp(c) is not judged", neg(fn("exp", {cx})), R | U},
      {"sin(p) is not judged", fn("sin", {pos}), R | U},
      {"x·0", mul({x, n(0)}), Z},
      {"-p·u", mul({neg(pos), nonzero}), N | P},
      {"x^y", pw(x, y), R | U},
  };
  for (const Case& c : cases) EXPECT_EQ(possible_signs(pool, c.e), c.signs) << c.what;
}

TEST_F(Signs, ADeepChainIsWalkedWithoutRecursion) {
  // Each round wraps e in a product and a sum, about 400000 nested nodes in the end. e·p + 1 is
  // positive whenever e is, so the answer stays positive at each level.
  ExprId e = pos;
  for (int k = 0; k < 200000; ++k) e = pool.add({pool.mul({e, pos}), n(1)});
  EXPECT_EQ(possible_signs(pool, e), P);
}

}  // namespace
}  // namespace quorvane
