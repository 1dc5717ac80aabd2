// Tower generators: the order and kinds of the levels found, what the walk
// enters and what it leaves, and shared DAGs walked by distinct nodes.
#include <gtest/gtest.h>

#include <vector>

#include "core/risch/tower.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class TowerLevels : public test::ExprFixture {
 protected:
  ExprId exp(ExprId a) { return pool.func("exp", {a}); }
  ExprId log(ExprId a) { return pool.func("log", {a}); }
};

TEST_F(TowerLevels, FoundOutermostFirst) {
  const ExprId ex = exp(x), lx = log(x), eex = exp(ex);
  const ExprId product = pool.mul({ex, lx});
  // The product stores its factors by ascending id: exp(x) before log(x).
  EXPECT_EQ(tower_levels(pool, product, x),
            (std::vector<TowerLevel>{{TowerLevelKind::Exp, x, ex}, {TowerLevelKind::Log, x, lx}}));
  EXPECT_EQ(tower_levels(pool, eex, x),
            (std::vector<TowerLevel>{{TowerLevelKind::Exp, ex, eex}, {TowerLevelKind::Exp, x, ex}}));
  // One theta once, however often it occurs.
  EXPECT_EQ(tower_levels(pool, pool.add({ex, pool.pow(ex, n(2))}), x),
            (std::vector<TowerLevel>{{TowerLevelKind::Exp, x, ex}}));
  // Inside the exponent of a power, and inside any one-argument function.
  const ExprId lxy = log(pool.add({x, y}));
  EXPECT_EQ(tower_levels(pool, pool.pow(y, lxy), x),
            (std::vector<TowerLevel>{{TowerLevelKind::Log, pool.add({x, y}), lxy}}));
  EXPECT_EQ(tower_levels(pool, pool.func("sin", {ex}), x), (std::vector<TowerLevel>{{TowerLevelKind::Exp, x, ex}}));
}

TEST_F(TowerLevels, WhatIsNotAGenerator) {
  struct Case {
    const char* what;
    ExprId e;
  };
  const Case cases[] = {
      {"exp(2)", exp(n(2))},
      {"exp(y)", exp(y)},
      {"a two-argument function", pool.func("f", {exp(x), y})},
      {"a zero-argument function", pool.func("f", {})},
      {"a two-argument exp", pool.func("exp", {x, x})},
      {"a name that only begins with exp", pool.func("expm1", {x})},
      {"a Piecewise is not entered", pool.piecewise({{pool.lt(x, n(0)), exp(x)}}, n(0))},
      {"a number", n(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(tower_levels(pool, c.e, x).empty());
  }
  // A one-argument function that is no generator is still entered.
  const ExprId lx = log(x);
  EXPECT_EQ(tower_levels(pool, pool.func("g", {exp(pool.add({y, lx}))}), x),
            (std::vector<TowerLevel>{{TowerLevelKind::Exp, pool.add({y, lx}), exp(pool.add({y, lx}))},
                                     {TowerLevelKind::Log, x, lx}}));
}

TEST_F(TowerLevels, CollectAppendsOnlyNewThetas) {
  const ExprId ex = exp(x), lx = log(x);
  std::vector<TowerLevel> levels = tower_levels(pool, ex, x);
  collect_tower_levels(pool, pool.add({ex, lx}), x, levels);
  EXPECT_EQ(levels, (std::vector<TowerLevel>{{TowerLevelKind::Exp, x, ex}, {TowerLevelKind::Log, x, lx}}));
  EXPECT_EQ(testing::contract_message([&] { tower_levels(pool, 1000000, x); }), testing::kOutOfRange);
  EXPECT_EQ(testing::contract_message([&] { tower_levels(pool, ex, 1000000); }), testing::kOutOfRange);
}

// A chain where every level uses the one below twice has a tree of 2^300
// nodes: only a walk by distinct nodes finishes. Each level is also a
// generator, listed outermost first.
TEST_F(TowerLevels, SharedDagWalkedByDistinctNodes) {
  std::vector<ExprId> thetas;
  ExprId e = x;
  for (int level = 0; level < 300; ++level) {
    const ExprId t = exp(e);
    thetas.push_back(t);
    e = pool.mul({t, pool.add({t, log(pool.mul({t, t}))})});
  }
  const std::vector<TowerLevel> levels = tower_levels(pool, e, x);
  ASSERT_EQ(levels.size(), 600u);
  EXPECT_EQ(levels.front().theta, thetas.back());
  // The exponentials first, down to exp(x); then the logarithms met on the
  // way back up, innermost first.
  EXPECT_EQ(levels[299].theta, thetas.front());
  EXPECT_EQ(levels[300], (TowerLevel{TowerLevelKind::Log, pool.mul({thetas[0], thetas[0]}),
                                     log(pool.mul({thetas[0], thetas[0]}))}));
  EXPECT_EQ(levels.back().kind, TowerLevelKind::Log);
  // Every theta appears once.
  for (size_t i = 0; i < levels.size(); ++i) {
    for (size_t j = i + 1; j < levels.size(); ++j) ASSERT_NE(levels[i].theta, levels[j].theta);
  }
}

}  // namespace
}  // namespace quorvane
