// flatten_chains: nested sums and products spliced in one walk, with the
// value and the log the level-by-level rules would give.
#include <gtest/gtest.h>

#include "core/simplify/engine.hpp"
#include "core/simplify/flatten_chains.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class FlattenChains : public test::ExprFixture {
 protected:
  ExprId run(ExprId e) {
    steps.clear();
    return flatten_chains(e, pool, steps);
  }
  std::vector<DerivationStep> steps;
};

TEST_F(FlattenChains, ALongChainBecomesOneNodeInOneStep) {
  // d/dx of sin applied n times has this shape: each product holds the last.
  const int n = 3000;
  ExprId chain = x;
  std::vector<ExprId> factors{x};
  for (int k = 0; k < n; ++k) {
    const ExprId c = fn("cos", {sym("s" + std::to_string(k))});
    chain = mul({c, chain});
    factors.push_back(c);
  }
  const ExprId flat = run(chain);
  EXPECT_EQ(flat, mul(factors));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].rule, "flatten_mul");
  EXPECT_EQ(steps[0].before, chain);
  EXPECT_EQ(steps[0].after, flat);
  // The default simplifier reaches the same product.
  EXPECT_EQ(simplify(chain, pool).value, simplify(flat, pool).value);
}

TEST_F(FlattenChains, TableOfShapes) {
  const ExprId A = pool.symbol("A", Domain::Real, false);
  const ExprId B = pool.symbol("B", Domain::Real, false);
  const ExprId xy = mul({x, y});
  struct Case {
    const char* what;
    ExprId in;
    ExprId out;
  };
  const Case cases[] = {
      {"sum in a sum", add({x, add({y, z})}), add({x, y, z})},
      {"a product below a call below a product", mul({x, fn("sin", {mul({y, mul({z, x})})})}),
       mul({x, fn("sin", {mul({y, z, x})})})},
      // Used twice: kept whole, as one operand of each parent.
      {"shared product", add({mul({xy, z}), mul({xy, x})}), add({mul({xy, z}), mul({xy, x})})},
      {"a product in a sum is not spliced", add({xy, z}), add({xy, z})},
      {"non-commutative order", pool.mul({A, pool.mul({B, A}), B}), pool.mul({A, B, A, B})},
      {"a power's base", pw(mul({x, mul({y, z})}), n(2)), pw(mul({x, y, z}), n(2))},
      {"piecewise is kept whole",
       pool.piecewise({{pool.gt(x, n(0)), mul({x, mul({y, z})})}}, n(0)),
       pool.piecewise({{pool.gt(x, n(0)), mul({x, mul({y, z})})}}, n(0))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(run(c.in)), text(c.out)) << c.what;
    EXPECT_EQ(steps.empty(), c.in == c.out) << c.what;
  }
}

TEST_F(FlattenChains, TheTopStepRewritesTheNodeAsEarlierStepsLeaveIt) {
  // The inner chain inside sin is flattened first; the outer step's before
  // holds the flattened argument, so the log replays in order.
  const ExprId inner = mul({y, mul({z, y})});
  const ExprId e = mul({x, mul({fn("sin", {inner}), z})});
  run(e);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].before, inner);
  EXPECT_EQ(text(steps[1].before), text(mul({x, mul({fn("sin", {steps[0].after}), z})})));
}

}  // namespace
}  // namespace quorvane
