// The compile cache: keys, counters and the life of what it hands out.
#include "core/jit/compile_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane {
namespace {

class Cache : public ::testing::Test {
 protected:
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId e = pool.add({pool.mul({x, y}), x});
  CompileCache cache;
};

TEST_F(Cache, RepeatedKeyIsOneEntry) {
  const std::vector<ExprId> xy{x, y};
  EXPECT_FALSE(cache.contains(e, xy, pool));
  auto first = cache.compile(e, xy, pool);
  auto second = cache.compile(e, xy, pool);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(cache.contains(e, xy, pool));
  EXPECT_EQ(cache.compiles(), 1u);
  EXPECT_EQ(cache.hits(), 1u);
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(Cache, InputOrderAndRepeatsAndOptionsMakeKeys) {
  cache.compile(e, std::vector<ExprId>{x, y}, pool);
  cache.compile(e, std::vector<ExprId>{y, x}, pool);
  cache.compile(e, std::vector<ExprId>{x, y, y}, pool);
  cache.compile(e, std::vector<ExprId>{x, x, y}, pool);
  cache.compile(e, std::vector<ExprId>{x, y}, pool, CompileOptions{3, false});
  cache.compile(e, std::vector<ExprId>{x, y}, pool, CompileOptions{std::nullopt, true});
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_EQ(cache.compiles(), 6u);
  EXPECT_EQ(cache.hits(), 0u);
  // (y, x) evaluates x·y + x with the first value bound to y.
  auto swapped = cache.compile(e, std::vector<ExprId>{y, x}, pool);
  EXPECT_EQ(swapped->call(std::vector<double>{2.0, 5.0}), 15.0);
  EXPECT_EQ(cache.hits(), 1u);
}

// A refused compilation counts as an attempt and stores nothing.
TEST_F(Cache, ARefusedCompilationIsCountedAndNotKept) {
  EXPECT_THROW(cache.compile(e, std::vector<ExprId>{x}, pool), JitError);
  EXPECT_EQ(cache.compiles(), 1u);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.contains(e, std::vector<ExprId>{x}, pool));
}

TEST_F(Cache, ClearAndRemoveKeepCountersAndHandedOutFunctions) {
  auto fn = cache.compile(e, std::vector<ExprId>{x, y}, pool);
  EXPECT_FALSE(cache.contains(e, std::vector<ExprId>{x, y}, ExprPool()));
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.compiles(), 1u);
  EXPECT_EQ(fn->call(std::vector<double>{2.0, 3.0}), 8.0);
  auto again = cache.compile(e, std::vector<ExprId>{x, y}, pool);
  EXPECT_EQ(cache.compiles(), 2u);
  EXPECT_NE(again, fn);
  EXPECT_EQ(cache.remove(e, std::vector<ExprId>{x, y}, pool), again);
  EXPECT_EQ(cache.remove(e, std::vector<ExprId>{x, y}, pool), nullptr);
  EXPECT_EQ(cache.compiles(), 2u);
  EXPECT_EQ(again->call(std::vector<double>{1.0, 1.0}), 2.0);
}

// Ids of another pool name other nodes: the same ids compiled from a second
// pool are a second entry, evaluated from that pool's nodes.
TEST_F(Cache, PoolsNeverShareEntries) {
  ExprPool other;
  const ExprId ox = other.symbol("x", Domain::Real);
  const ExprId oy = other.symbol("y", Domain::Real);
  const ExprId oe = other.add({other.mul({ox, ox}), oy});
  ASSERT_EQ(ox, x);
  ASSERT_EQ(oy, y);
  auto mine = cache.compile(e, std::vector<ExprId>{x, y}, pool);
  auto theirs = cache.compile(oe, std::vector<ExprId>{ox, oy}, other);
  ASSERT_EQ(oe, e);  // the same ids ...
  EXPECT_NE(mine, theirs);  // ... but two entries
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(mine->call(std::vector<double>{2.0, 3.0}), 8.0);
  EXPECT_EQ(theirs->call(std::vector<double>{2.0, 3.0}), 7.0);
  // A pool made after another is dropped gets a serial of its own, even at
  // the same address.
  uint64_t serial = 0;
  {
    ExprPool gone;
    serial = gone.serial();
  }
  ExprPool fresh;
  EXPECT_NE(fresh.serial(), serial);
}

}  // namespace
}  // namespace quorvane
