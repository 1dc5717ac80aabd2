// The post-pass: like terms per symbol with exact coefficient sums.
#include <gtest/gtest.h>

#include "core/egraph_simplify/normalize.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class NormalizeTest : public test::ExprFixture {
 protected:
  ExprId times(ExprId c, ExprId s) { return pool.mul({c, s}); }
};

TEST_F(NormalizeTest, CollectsLikeTerms) {
  const ExprId sin_y = pool.func("sin", {y});
  const ExprId pw = pool.piecewise({{pool.lt(x, n(0)), pool.add({x, x})}}, y);
  const struct {
    ExprId in, want;
  } cases[] = {
      {pool.add({times(n(2), x), times(n(3), x)}), times(n(5), x)},
      {pool.add({x, times(n(-1), x)}), n(0)},
      {pool.add({x, x, y}), pool.add({times(n(2), x), y})},
      {pool.add({pool.intern(MulNode{{x, n(2)}}), x}), times(n(3), x)},
      {pool.add({times(n(2), x), sin_y}), pool.add({times(n(2), x), sin_y})},
      {pool.func("sin", {pool.add({times(n(2), x), times(n(3), x)})}), pool.func("sin", {times(n(5), x)})},
      {pool.add({times(n(2), x), times(n(-1), x)}), x},
      {pool.add({pw, n(1)}), pool.add({pw, n(1)})},  // operands of a Piecewise are not visited
      {pw, pw},
      {pool.add({sin_y, n(1)}), pool.add({sin_y, n(1)})},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_egraph_result(c.in, pool), c.want) << c.in;
}

TEST_F(NormalizeTest, CoefficientSumsAreExactBeyondSixtyFourBits) {
  // 2^62 x + 2^62 x is 2^63 x: wrapping arithmetic would give -2^63 x.
  const ExprId half = big("4611686018427387904");
  EXPECT_EQ(normalize_egraph_result(pool.add({times(half, x), times(half, pool.symbol("x", Domain::Real))}), pool),
            times(big("9223372036854775808"), x));
  // 2^63 - 1 plus 1 of y: no overflow into a negative coefficient, and a
  // coefficient beyond 64 bits is collected like any other.
  EXPECT_EQ(normalize_egraph_result(pool.add({times(n(INT64_MAX), y), y}), pool),
            times(big("9223372036854775808"), y));
  const ExprId huge = big("100000000000000000000000000000");
  EXPECT_EQ(normalize_egraph_result(pool.add({times(huge, x), times(big("-100000000000000000000000000000"), x)}),
                                    pool),
            n(0));
}

TEST_F(NormalizeTest, ADeepSharedDagIsWalkedOnce) {
  ExprId e = x;
  for (int k = 0; k < 100000; ++k) e = pool.func("sin", {pool.add({e, e})});
  const ExprId r = normalize_egraph_result(e, pool);
  ExprId want = x;
  for (int k = 0; k < 100000; ++k) want = pool.func("sin", {k == 0 ? times(n(2), x) : pool.add({want, want})});
  EXPECT_EQ(r, want);
}

}  // namespace
}  // namespace quorvane
