// Interned heads of Func nodes: the name table, the head the pool keeps in a
// node's header, and that heads change nothing a pool or a pool file shows.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/function_head.hpp"
#include "core/kernel/pool.hpp"
#include "core/kernel/pool_file.hpp"
#include "core/kernel/queries.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

TEST(FunctionHead, EveryBuiltinNameFindsItsHeadAndNothingElseDoes) {
  std::vector<std::string> names;
  for (size_t i = 0; i < kBuiltinHeadCount; ++i) {
    const auto head = static_cast<FunctionHead>(i);
    const std::string_view name = function_head_name(head);
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(function_head(name), head) << name;
    names.emplace_back(name);
  }
  EXPECT_EQ(names.front(), "sin");
  EXPECT_EQ(names.back(), "max");
  EXPECT_EQ(function_head_name(FunctionHead::Other), "");
  // Names compare byte for byte: near misses, prefixes and extensions are Other.
  const std::string near_misses[] = {"", "Sin", "SIN", "si", "sinx", "sin ", " sin", "f", "EllipticPI",
                                     "ellipticK", "atan3", "Gamma", "log10", std::string("sin\0", 4)};
  for (const std::string& n : near_misses) EXPECT_EQ(function_head(n), FunctionHead::Other) << n;
}

TEST(FunctionHead, ThePoolKeepsTheHeadOfEachCall) {
  ExprPool pool;
  const ExprId x = pool.symbol("x", Domain::Real);
  const ExprId sin_x = pool.func("sin", {x});
  EXPECT_EQ(pool.function_head(sin_x), FunctionHead::Sin);
  EXPECT_EQ(pool.func(FunctionHead::Sin, {x}), sin_x);
  EXPECT_EQ(pool.function_head(pool.func("EllipticPi", {x, x, x})), FunctionHead::EllipticPi);
  EXPECT_EQ(pool.function_head(pool.func("f", {x})), FunctionHead::Other);
  // A symbol named like a function is not a call.
  EXPECT_EQ(pool.function_head(pool.symbol("sin", Domain::Real)), FunctionHead::Other);
  EXPECT_EQ(pool.function_head(x), FunctionHead::Other);
  EXPECT_EQ(testing::contract_message([&] { pool.function_head(9999); }), testing::kOutOfRange);
  EXPECT_NE(testing::contract_message([&] { pool.func(FunctionHead::Other, {x}); }), "<no ContractViolation>");

  EXPECT_EQ(unary_call_arg(pool, sin_x, FunctionHead::Sin), x);
  EXPECT_FALSE(unary_call_arg(pool, sin_x, FunctionHead::Cos));
  EXPECT_FALSE(unary_call_arg(pool, pool.func("sin", {x, x}), FunctionHead::Sin));
  EXPECT_FALSE(unary_call_arg(pool, pool.func("g", {x}), FunctionHead::Other));

  const ExprId f_x = pool.func("f", {x}), f_x_again = pool.func("f", {pool.add({x})});
  EXPECT_TRUE(same_function_name(pool, sin_x, pool.func("sin", {x, x})));
  EXPECT_TRUE(same_function_name(pool, f_x, f_x_again));
  EXPECT_FALSE(same_function_name(pool, f_x, pool.func("g", {x})));
  EXPECT_FALSE(same_function_name(pool, sin_x, pool.func("cos", {x})));
  EXPECT_FALSE(same_function_name(pool, sin_x, f_x));
  EXPECT_FALSE(same_function_name(pool, x, pool.symbol("y", Domain::Real)));
}

// A built-in call of at most two arguments is settled by its header alone, so
// interning must still give equal calls one id and unequal ones two: random
// calls over built-in and user names, every argument count from 0 to 3 and a
// few arguments, compared against a map keyed by name and argument list.
TEST(FunctionHead, InterningKeepsCallsDistinctExactlyWhenTheyDiffer) {
  ExprPool pool;
  std::vector<ExprId> leaves;
  for (const char* s : {"a", "b", "c"}) leaves.push_back(pool.symbol(s, Domain::Real));
  leaves.push_back(pool.integer_i64(0));
  const char* const names[] = {"sin", "cos", "atan2", "EllipticE", "EllipticPi", "max", "f", "Sin", "sinh", ""};
  std::map<std::pair<std::string, std::vector<ExprId>>, ExprId> seen;
  std::mt19937_64 rng(77);
  for (int i = 0; i < 4000; ++i) {
    std::string name = names[rng() % std::size(names)];
    std::vector<ExprId> args(rng() % 4);
    for (ExprId& a : args) a = leaves[rng() % leaves.size()];
    const ExprId id = pool.func(name, args);
    auto [it, fresh] = seen.emplace(std::make_pair(name, args), id);
    ASSERT_EQ(it->second, id) << name << " with " << args.size() << " arguments";
    ASSERT_EQ(pool.node(id).as<FuncNode>().name, name);
    ASSERT_EQ(pool.node(id).as<FuncNode>().args, args);
    ASSERT_EQ(pool.function_head(id), function_head(name));
  }
  // Distinct keys got distinct ids.
  std::set<ExprId> ids;
  for (const auto& [key, id] : seen) ids.insert(id);
  EXPECT_EQ(ids.size(), seen.size());
}

// Heads are derived from names, so a pool file stores names as before: its
// bytes are the documented ones, and every pool loading it gets the same
// nodes with the same heads.
TEST(FunctionHead, PoolFilesStoreNamesAndLoadIntoTheSameHeads) {
  ExprPool p;
  const ExprId x = p.symbol("x", Domain::Real);
  p.func("sin", {x});
  p.func("f", {x});
  const std::string bytes = pool_file_bytes(p);
  auto u8s = [](std::initializer_list<int> v) {
    std::string s;
    for (int c : v) s += static_cast<char>(c);
    return s;
  };
  const std::string want = u8s({'Q', 'R', 'V', 'P', 5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,  //
                                0, 0, 1, 1, 0, 0, 0, 'x',                                          //
                                7, 3, 0, 0, 0, 's', 'i', 'n', 1, 0, 0, 0, 0, 0, 0, 0,               //
                                7, 1, 0, 0, 0, 'f', 1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(bytes, want);
  ExprPool q, r;  // each pool draws its own hash seeds
  load_from_bytes(bytes, q);
  load_from_bytes(bytes, r);
  ASSERT_EQ(q.len(), p.len());
  ASSERT_EQ(r.len(), p.len());
  for (ExprId id = 0; id < p.len(); ++id) {
    EXPECT_TRUE(p.node(id) == q.node(id) && q.node(id) == r.node(id));
    EXPECT_EQ(q.function_head(id), p.function_head(id));
    EXPECT_EQ(r.function_head(id), p.function_head(id));
  }
  EXPECT_EQ(q.function_head(1), FunctionHead::Sin);
  EXPECT_EQ(pool_file_bytes(q), bytes);
  // Interning the same call after loading finds the loaded node.
  EXPECT_EQ(q.func(FunctionHead::Sin, {0}), 1u);
}

}  // namespace
}  // namespace quorvane
