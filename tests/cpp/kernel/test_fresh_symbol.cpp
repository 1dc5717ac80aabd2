// Fresh symbols: numbered per pool and prefix, never a name the pool already
// has (in any domain, also after a pool file is loaded), distinct across
// threads that ask at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/kernel/pool_file.hpp"

namespace quorvane {
namespace {

std::string name_of(const ExprPool& pool, ExprId id) { return pool.node(id).as<SymbolNode>().name; }

TEST(FreshSymbol, NumberedPerPrefixSkippingTakenNames) {
  ExprPool pool;
  // t_1 taken as a real symbol, t_2 as a non-commutative complex one, u_0 as
  // an integer one: a name is taken whatever its domain.
  pool.symbol("t_1", Domain::Real);
  pool.symbol("t_2", Domain::Complex, false);
  pool.symbol("u_0", Domain::Integer);
  std::vector<std::string> got;
  for (int k = 0; k < 3; ++k) got.push_back(name_of(pool, pool.fresh_symbol("t_", Domain::Complex)));
  got.push_back(name_of(pool, pool.fresh_symbol("u_", Domain::Real)));
  EXPECT_EQ(got, (std::vector<std::string>{"t_0", "t_3", "t_4", "u_1"}));
  const ExprId lambda = pool.fresh_symbol("t_", Domain::Positive, false);
  EXPECT_EQ(pool.node(lambda).as<SymbolNode>().domain, Domain::Positive);
  EXPECT_FALSE(pool.is_commutative(lambda));
  // Another pool counts on its own.
  ExprPool other;
  EXPECT_EQ(name_of(other, other.fresh_symbol("t_", Domain::Complex)), "t_0");
}

TEST(FreshSymbol, ALoadedPoolSkipsTheNamesItHolds) {
  ExprPool pool;
  for (int k = 0; k < 3; ++k) pool.fresh_symbol("c_", Domain::Real);
  const std::string bytes = pool_file_bytes(pool);
  ExprPool loaded;
  load_from_bytes(bytes, loaded);
  EXPECT_EQ(name_of(loaded, loaded.fresh_symbol("c_", Domain::Real)), "c_3");
}

TEST(FreshSymbol, ThreadsNeverShareAName) {
  ExprPool pool;
  constexpr int kThreads = 4, kEach = 300;
  std::vector<std::vector<ExprId>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kEach; ++k) {
        ids[t].push_back(pool.fresh_symbol("k_", Domain::Integer));
        // Plain interning of other names goes on meanwhile.
        pool.symbol("other_" + std::to_string(t) + "_" + std::to_string(k), Domain::Real);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::string> names;
  for (const auto& v : ids) {
    for (ExprId id : v) names.insert(name_of(pool, id));
  }
  EXPECT_EQ(names.size(), size_t(kThreads * kEach));
  EXPECT_TRUE(names.count("k_0") && names.count("k_" + std::to_string(kThreads * kEach - 1)));
}

}  // namespace
}  // namespace quorvane
