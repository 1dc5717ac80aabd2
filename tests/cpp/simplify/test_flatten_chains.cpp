// flatten_chains: nested sums and products spliced in one walk, with the
// value and the log the level-by-level rules would give.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

struct ShapeCase {
  const char* what;
  ExprId in;
  ExprId out;
};

// d/dx of e <- sin(e) + p: each product holds the last one inside a sum
// whose other term is d/dx p = 0. add_zero leaves the product there, so a
// long chain is flattened through the sums, in one walk.
ExprId padded_chain(test::ExprFixture& t, int depth, std::vector<ExprId>& factors) {
  factors = {t.sym("u"), t.sym("v")};
  ExprId chain = t.mul(factors);
  for (int k = 0; k < depth; ++k) {
    const ExprId c = t.fn("cos", {t.sym("s" + std::to_string(k))});
    chain = t.mul({c, t.add({chain, t.n(0)})});
    factors.push_back(c);
  }
  return chain;
}

TEST_F(FlattenChains, ALongChainRunsThroughSumsPaddedWithZeros) {
  const int depth = 3000;
  std::vector<ExprId> factors;
  const ExprId chain = padded_chain(*this, depth, factors);
  const ExprId flat = run(chain);
  EXPECT_EQ(flat, mul(factors));
  ASSERT_EQ(steps.size(), size_t(depth) + 1);
  EXPECT_EQ(steps[0].rule, "add_zero");
  EXPECT_EQ(steps.back().rule, "flatten_mul");
  EXPECT_EQ(steps.back().after, flat);
  // Each step rewrites a node the steps before it leave.
  EXPECT_EQ(steps[1].before, add({mul({factors[2], steps[0].after}), n(0)}));
  EXPECT_EQ(simplify(chain, pool).value, simplify(flat, pool).value);
}

TEST_F(FlattenChains, AShortPaddedChainIsLeftToTheRules) {
  // Looking through would intern the flat product before the rules build
  // what they build below it, and the ids order later operands.
  std::vector<ExprId> factors;
  for (ExprId e : {mul({x, add({n(0), mul({y, z})})}), padded_chain(*this, 40, factors)}) {
    EXPECT_EQ(run(e), e);
    EXPECT_TRUE(steps.empty());
  }
}

// The padded links are counted along a path down, whatever lies between
// them: 70 links each inside its own call make the walk look through every
// padding, as one chain of 70 would; 30 leave them all to the rules.
TEST_F(FlattenChains, PaddedLinksCountAlongAPathThroughCalls) {
  for (int links : {30, 70}) {
    ExprId e = x;
    for (int k = 0; k < links; ++k) {
      e = fn("sin", {mul({sym("t" + std::to_string(k)), add({mul({e, y}), n(0)})})});
    }
    const ExprId out = run(e);
    EXPECT_EQ(out != e, links >= 64) << links;
    EXPECT_EQ(steps.size(), links >= 64 ? size_t(2 * links) : 0u) << links;
  }
}

// Next to a long padded chain, which makes the walk look through padding.
TEST_F(FlattenChains, ShapesBesideALongPaddedChain) {
  std::vector<ExprId> factors;
  const ExprId chain = padded_chain(*this, 100, factors);
  const ExprId flat = mul(factors);
  const ExprId xy = mul({x, y});
  const ShapeCase cases[] = {
      {"a zero-padded sum between products", mul({x, add({n(0), mul({y, z})})}), mul({x, y, z})},
      {"padded twice", mul({x, add({add({mul({y, z}), n(0)}), n(0)})}), mul({x, y, z})},
      {"a sum padded in a sum", add({x, add({add({y, z}), n(0)})}), add({x, y, z})},
      // Shared under two paddings, padded with a term that is not 0, or
      // padded under a call: kept.
      {"shared under the padding", add({mul({x, add({xy, n(0)})}), mul({z, add({xy, n(0), n(0)})})}),
       add({mul({x, add({xy, n(0)})}), mul({z, add({xy, n(0), n(0)})})})},
      {"padded with 1", mul({x, add({n(1), mul({y, z})})}), mul({x, add({n(1), mul({y, z})})})},
      {"a padded product under a call", fn("sin", {add({n(0), xy})}), fn("sin", {add({n(0), xy})})},
  };
  for (const ShapeCase& c : cases) {
    EXPECT_EQ(text(run(fn("g", {c.in, chain}))), text(fn("g", {c.out, flat}))) << c.what;
  }
}

// A stack of sums padded with zeros, each level held by the next, or every
// level also held by a product of its own. The term below a padded sum is
// asked for by the sum and by each of its parents; walking the stack down on
// each ask costs O(k²), which at this depth does not finish within the test
// timeout, where a linear walk takes well under a second. (The times are in
// bench/cpp/bench_diff.cpp.)
TEST_F(FlattenChains, DeepStacksOfPaddedSums) {
  const int depth = 500000;
  std::vector<ExprId> levels{mul({y, z})};
  for (int k = 0; k < depth; ++k) levels.push_back(add({levels.back(), n(0)}));
  std::vector<ExprId> held;
  for (size_t k = 1; k < levels.size(); ++k) held.push_back(mul({x, levels[k]}));
  const ExprId every_level_held = add(held);
  std::vector<ExprId> factors;
  const ExprId chain = padded_chain(*this, 100, factors);
  std::vector<ExprId> through = {x, y, z};
  through.insert(through.end(), factors.begin(), factors.end());
  const std::pair<ShapeCase, size_t> cases[] = {  // the shape and the number of steps
      {{"a product through the stack, beside a long chain", mul({x, levels.back(), chain}), mul(through)},
       size_t(depth) + 101},
      {{"every level held by a product", every_level_held, every_level_held}, 0},
      {{"every level held, beside a long chain", fn("g", {every_level_held, chain}),
        fn("g", {every_level_held, mul(factors)})},
       101},
  };
  for (const auto& [c, step_count] : cases) {
    EXPECT_EQ(run(c.in), c.out) << c.what;
    EXPECT_EQ(steps.size(), step_count) << c.what;
    std::vector<ExprId> each = {c.in};
    std::vector<std::vector<DerivationStep>> each_steps(1);
    flatten_chains_each(each, pool, each_steps);
    EXPECT_EQ(each[0], c.out) << c.what;
    EXPECT_EQ(each_steps[0].size(), step_count) << c.what;
  }
}

TEST_F(FlattenChains, TableOfShapes) {
  const ExprId A = pool.symbol("A", Domain::Real, false);
  const ExprId B = pool.symbol("B", Domain::Real, false);
  const ExprId xy = mul({x, y});
  const ShapeCase cases[] = {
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
  for (const ShapeCase& c : cases) {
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
  std::vector<ExprId> factors;
  const ExprId padded = padded_chain(*this, 80, factors);
  const std::vector<std::vector<ExprId>> systems = {
      {mul({x, m}), add({m, z})},
      {shared, mul({x, m})},
      {mul({m, fn("sin", {add({m, x})})}), mul({y, m}), m},
      {add({s, add({s, y})}), add({x, s}), mul({x, add({y, s})})},
      {mul({x, shared}), shared, pw(mul({z, shared}), n(2))},
      {x, add({x, y}), fn("cos", {add({y, add({z, x})})})},
      // A long padded chain and a short one, which is left to the rules.
      {padded, mul({x, add({m, n(0)})}), mul({z, padded})},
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
