// The flat id-keyed map of the walks' memos: it must agree with a node map
// under any mix of inserts and lookups, across regrowths and long probe runs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/children.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/walk.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Random inserts, overwrites and lookups against std::unordered_map, on key
// sets that stress different probe patterns: dense ids (the pool's), ids
// that share their low bits, and ids near the top of the range.
TEST(IdMap, AgreesWithANodeMapUnderRandomOperations) {
  struct Keys {
    const char* name;
    uint64_t (*make)(std::mt19937_64&);
  };
  const Keys key_sets[] = {
      {"dense", [](std::mt19937_64& rng) { return rng() % 3000; }},
      {"same low bits", [](std::mt19937_64& rng) { return (rng() % 2000) << 12; }},
      {"near the top", [](std::mt19937_64& rng) { return uint64_t(0xFFFFFFFEu) - rng() % 500; }},
  };
  const uint64_t seed = 4502;
  for (const Keys& keys : key_sets) {
    SCOPED_TRACE(std::string(keys.name) + ", seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    IdMap<uint64_t> map;
    std::unordered_map<ExprId, uint64_t> want;
    for (int op = 0; op < 20000; ++op) {
      const ExprId id = static_cast<ExprId>(keys.make(rng));
      switch (rng() % 4) {
        case 0: {  // try_emplace keeps an existing value
          auto [v, inserted] = map.try_emplace(id, uint64_t(op));
          auto [it, fresh] = want.try_emplace(id, uint64_t(op));
          ASSERT_EQ(inserted, fresh);
          ASSERT_EQ(*v, it->second);
          break;
        }
        case 1:
          map.insert_or_assign(id, uint64_t(op));
          want.insert_or_assign(id, uint64_t(op));
          break;
        case 2:
          map[id] += 1;
          want[id] += 1;
          break;
        default: {
          const uint64_t* got = map.find(id);
          auto it = want.find(id);
          ASSERT_EQ(got != nullptr, it != want.end()) << id;
          if (got != nullptr) {
            ASSERT_EQ(*got, it->second) << id;
          }
        }
      }
      ASSERT_EQ(map.size(), want.size());
    }
    for (const auto& [id, value] : want) {
      const uint64_t* got = map.find(id);
      ASSERT_NE(got, nullptr) << id;
      EXPECT_EQ(*got, value) << id;
    }
    size_t seen = 0;
    EXPECT_FALSE(map.any_of([&](ExprId id, uint64_t value) {
      ++seen;
      auto it = want.find(id);
      return it == want.end() || it->second != value;
    }));
    EXPECT_EQ(seen, want.size());
  }
}

TEST(IdMap, EmptyClearedAndReservedMapsFindNothing) {
  IdMap<int> map;
  EXPECT_EQ(map.find(0), nullptr);
  EXPECT_FALSE(map.any_of([](ExprId, int) { return true; }));
  map.reserve(1000);
  EXPECT_EQ(map.find(7), nullptr);
  for (ExprId id = 0; id < 1000; ++id) map[id] = int(id);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(5), nullptr);
  map[5] = 1;
  EXPECT_EQ(*map.find(5), 1);
}

// The free-slot marker is not an id: storing it would make it unfindable
// and corrupt the probe runs, so it is refused.
TEST(IdMap, RefusesTheFreeSlotId) {
  IdMap<int> map;
  EXPECT_THROW(map[0xFFFFFFFFu], ContractViolation);
  EXPECT_EQ(map.size(), 0u);
  // Nor is it ever found: every free slot carries it.
  map[3] = 7;
  EXPECT_EQ(map.find(0xFFFFFFFFu), nullptr);
  EXPECT_FALSE(map.contains(0xFFFFFFFFu));
}

// A walk memoised in a flat map gives the same results as one in a node
// map, on a DAG large enough to regrow the map while the walk runs.
class FlatMemoWalk : public test::ExprFixture {};

struct CountLeaves {
  using Result = uint64_t;
  struct Frame {
    ChildList kids;
    size_t next = 0;
    uint64_t sum = 0;
  };
  const ExprPool& pool;
  WalkStep<uint64_t> enter(Frame& f, WalkKey key) {
    f.kids = ChildList(pool.node(key.id));
    f.next = 0;
    f.sum = f.kids.empty() ? 1 : 0;
    return advance(f);
  }
  WalkStep<uint64_t> resume(Frame& f, uint64_t& child) {
    f.sum += child;
    return advance(f);
  }
  static WalkStep<uint64_t> advance(Frame& f) {
    if (f.next < f.kids.size()) return WalkStep<uint64_t>::visit(f.kids[f.next++]);
    return WalkStep<uint64_t>::finish(f.sum);
  }
};

TEST_F(FlatMemoWalk, MatchesTheNodeMapMemo) {
  // Shared subterms: leaves counted as a tree (2^k growth), nodes as a DAG.
  ExprId e = x;
  for (int k = 0; k < 40; ++k) e = pool.add({pool.mul({e, pool.integer_i64(k + 2)}), pool.func(FunctionHead::Sin, {e})});
  CountLeaves v{pool};
  IdMap<uint64_t> flat;
  FlatIdMemo<uint64_t> flat_memo(flat);
  std::unordered_map<ExprId, uint64_t> nodes;
  IdMemo<uint64_t> node_memo(nodes);
  const uint64_t a = walk(v, flat_memo, WalkKey{e});
  const uint64_t b = walk(v, node_memo, WalkKey{e});
  EXPECT_EQ(a, b);
  EXPECT_EQ(flat.size(), nodes.size());
}

}  // namespace
}  // namespace quorvane
