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

// A system is flattened as each expression alone would be, although the
// uses are counted once over all and then only above a node that can be
// spliced: a node used once in one expression and twice in another, a use
// under a call or inside a sum, an expression inside another.
TEST_F(FlattenChains, ASystemGivesEachExpressionsOwnResultAndSteps) {
  const ExprId m = mul({y, z});
  const ExprId s = add({x, z});
  const ExprId shared = mul({m, add({m, z})});  // m used twice: not spliced here
  const std::vector<std::vector<ExprId>> systems = {
      {mul({x, m}), add({m, z})},
      {shared, mul({x, m})},
      {mul({m, fn("sin", {add({m, x})})}), mul({y, m}), m},
      {add({s, add({s, y})}), add({x, s}), mul({x, add({y, s})})},
      {mul({x, shared}), shared, pw(mul({z, shared}), n(2))},
      {x, add({x, y}), fn("cos", {add({y, add({z, x})})})},
  };
  for (size_t k = 0; k < systems.size(); ++k) {
    std::vector<ExprId> each;
    std::vector<std::vector<DerivationStep>> each_steps;
    for (ExprId e : systems[k]) {
      each.push_back(run(e));
      each_steps.push_back(steps);
    }
    std::vector<ExprId> together = systems[k];
    std::vector<std::vector<DerivationStep>> together_steps(together.size());
    flatten_chains_each(together, pool, together_steps);
    EXPECT_EQ(together, each) << "system " << k;
    for (size_t i = 0; i < together.size(); ++i) {
      ASSERT_EQ(together_steps[i].size(), each_steps[i].size()) << "system " << k << ", expression " << i;
      for (size_t j = 0; j < each_steps[i].size(); ++j) {
        EXPECT_EQ(together_steps[i][j].rule, each_steps[i][j].rule);
        EXPECT_EQ(together_steps[i][j].before, each_steps[i][j].before);
        EXPECT_EQ(together_steps[i][j].after, each_steps[i][j].after);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
