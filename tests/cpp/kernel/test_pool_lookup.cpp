// The pool's allocation-free lookups: the pair constructors, integers looked
// up by value, the per-id headers that settle comparisons, the hashes of
// nodes given by parts, and reserve().
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;
using testing::kOutOfRange;

// add_pair and mul_pair name the same nodes as add({a, b}) and mul({a, b})
// whichever order the operands come in, and mul_pair keeps the order of
// non-commutative factors.
TEST(ExprPoolLookup, PairConstructorsAgreeWithListConstructors) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId two = pool.integer_i64(2);
  // Built while no non-commutative symbol exists, so they are sorted without
  // reading a flag; the checks below run after A and B exist.
  ExprId xy_before = pool.mul_pair(y, x);
  ExprId A = pool.symbol("A", Domain::Real, false);
  ExprId B = pool.symbol("B", Domain::Real, false);
  ExprId xA = pool.add_pair(A, x);
  struct Case {
    const char* what;
    ExprId a, b;
  };
  const std::vector<Case> cases = {
      {"symbols in id order", x, y},   {"symbols against id order", y, x}, {"a number first", two, x},
      {"a term twice", x, x},          {"A and B", A, B},                  {"B and A", B, A},
      {"A and a commutative x", A, x}, {"x and A", x, A},                  {"a non-commutative sum", xA, y},
      {"y and a non-commutative sum", y, xA},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(pool.add_pair(tc.a, tc.b), pool.add({tc.a, tc.b})) << tc.what;
    EXPECT_EQ(pool.add_pair(tc.a, tc.b), pool.add_pair(tc.b, tc.a)) << tc.what;
    EXPECT_EQ(pool.mul_pair(tc.a, tc.b), pool.mul({tc.a, tc.b})) << tc.what;
    const bool both_commutative = pool.is_commutative(tc.a) && pool.is_commutative(tc.b);
    EXPECT_EQ(pool.mul_pair(tc.a, tc.b) == pool.mul_pair(tc.b, tc.a), both_commutative || tc.a == tc.b) << tc.what;
    EXPECT_EQ(pool.is_commutative(pool.mul_pair(tc.a, tc.b)), both_commutative) << tc.what;
  }
  EXPECT_EQ(pool.mul({x, y}), xy_before);
  EXPECT_EQ(children(pool, pool.mul_pair(B, A)), (std::vector<ExprId>{B, A}));
  EXPECT_EQ(children(pool, pool.mul_pair(y, x)), (std::vector<ExprId>{x, y}));
  EXPECT_EQ(pool.pow(x, two), pool.intern(PowNode{x, two}));
}

// Integers at the ends of int64 and just beyond: one id per value whichever
// constructor builds it, and a value beyond int64 never meets a small one.
TEST(ExprPoolLookup, IntegersByValueShareIdsWithBigIntegers) {
  ExprPool pool;
  const std::vector<int64_t> values = {0, 1, -1, 2, INT64_MAX, INT64_MIN, INT64_MIN + 1, int64_t(1) << 32};
  for (int64_t v : values) {
    ExprId by_value = pool.integer_i64(v);
    EXPECT_EQ(pool.integer(BigInt(v)), by_value) << v;
    EXPECT_EQ(pool.intern(IntegerNode{BigInt(v)}), by_value) << v;
    EXPECT_EQ(as_i64(pool, by_value), v) << v;
  }
  const uint32_t len = pool.len();
  EXPECT_EQ(len, values.size());
  // 2^64 has the low limb of 0 and 2^64 + 1 that of 1; -2^63 - 1 is one past INT64_MIN.
  for (const char* text : {"18446744073709551616", "18446744073709551617", "-9223372036854775809",
                           "9223372036854775808"}) {
    ExprId big = pool.integer(*BigInt::from_string(text));
    EXPECT_GE(big, len) << text;
    EXPECT_EQ(pool.integer(*BigInt::from_string(text)), big) << text;
  }
  EXPECT_EQ(pool.len(), len + 4);
}

// Nodes whose headers agree (kind, count, first two children) but that
// differ further on: the full comparison must still run.
TEST(ExprPoolLookup, NodesAlikeInTheirHeadersStayDistinct) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId c = pool.symbol("c", Domain::Real);
  ExprId d = pool.symbol("d", Domain::Real);
  struct Case {
    const char* what;
    std::function<ExprNode()> lhs, rhs;
  };
  const std::vector<Case> cases = {
      {"Add differing in the third term", [&] { return AddNode{{a, b, c}}; }, [&] { return AddNode{{a, b, d}}; }},
      {"Mul differing in the third factor", [&] { return MulNode{{a, b, c}}; }, [&] { return MulNode{{a, b, d}}; }},
      {"Func names of one length", [&] { return FuncNode{"f", {a, b}}; }, [&] { return FuncNode{"g", {a, b}}; }},
      {"built-in heads on one argument", [&] { return FuncNode{"sin", {a}}; }, [&] { return FuncNode{"cos", {a}}; }},
      {"a built-in and a user name", [&] { return FuncNode{"sin", {a}}; }, [&] { return FuncNode{"Sin", {a}}; }},
      {"a built-in called with none and one argument", [&] { return FuncNode{"sin", {}}; },
       [&] { return FuncNode{"sin", {a}}; }},
      {"a built-in differing in the second argument", [&] { return FuncNode{"atan2", {a, b}}; },
       [&] { return FuncNode{"atan2", {a, c}}; }},
      {"a built-in differing in the third argument", [&] { return FuncNode{"EllipticPi", {a, b, c}}; },
       [&] { return FuncNode{"EllipticPi", {a, b, d}}; }},
      {"Predicate differing in the third argument", [&] { return PredicateNode{PredicateKind::And, {a, b, c}}; },
       [&] { return PredicateNode{PredicateKind::And, {a, b, d}}; }},
      {"True and False", [] { return PredicateNode{PredicateKind::True, {}}; },
       [] { return PredicateNode{PredicateKind::False, {}}; }},
      {"Piecewise differing in the second branch", [&] { return PiecewiseNode{{{a, b}, {c, c}}, d}; },
       [&] { return PiecewiseNode{{{a, b}, {c, d}}, d}; }},
      {"RootSum differing in the body", [&] { return RootSumNode{a, b, c}; }, [&] { return RootSumNode{a, b, d}; }},
      {"symbol names of one length", [] { return SymbolNode{"p", Domain::Real, true}; },
       [] { return SymbolNode{"q", Domain::Real, true}; }},
      {"Integer 0 and the empty sum", [] { return IntegerNode{BigInt(0)}; }, [] { return AddNode{{}}; }},
      {"the empty sum and the empty product", [] { return AddNode{{}}; }, [] { return MulNode{{}}; }},
      {"Integer 0 and an empty name", [] { return IntegerNode{BigInt(0)}; },
       [] { return SymbolNode{"", Domain::Real, true}; }},
      {"Add [a] and BigO a", [&] { return AddNode{{a}}; }, [&] { return BigONode{a}; }},
  };
  for (const Case& tc : cases) {
    ExprId l = pool.intern(tc.lhs());
    ExprId r = pool.intern(tc.rhs());
    EXPECT_NE(l, r) << tc.what;
    EXPECT_EQ(pool.intern(tc.lhs()), l) << tc.what;
    EXPECT_EQ(pool.intern(tc.rhs()), r) << tc.what;
    EXPECT_EQ(pool.kind(l), tc.lhs().kind()) << tc.what;
  }
}

// Only nodes whose 32-bit hash tags agree are ever compared, so the header
// shortcut is exercised by tag collisions: 3 * 10^5 three-term sums that
// share their first two terms make about ten colliding pairs, and each must
// still be told apart by the full comparison.
TEST(ExprPoolLookup, TagCollisionsAmongSumsAlikeInTheirHeadersAreResolved) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId last = b;
  constexpr uint32_t kSums = 300000;
  for (uint32_t i = 0; i < kSums; ++i) last = pool.intern(AddNode{{a, b, last}});
  EXPECT_EQ(pool.len(), kSums + 2);
  EXPECT_EQ(last, kSums + 1);
}

// The hashes of nodes given by parts are the node hashes, under any seeds.
TEST(ExprPoolLookup, PartHashesEqualNodeHashes) {
  std::mt19937_64 rng(20261214);
  for (int round = 0; round < 50; ++round) {
    const HashSeeds seeds{rng(), rng()};
    const ExprId ids[] = {ExprId(rng()), ExprId(rng()), ExprId(rng())};
    SCOPED_TRACE(round);
    for (size_t n = 0; n <= 3; ++n) {
      std::vector<ExprId> v(ids, ids + n);
      EXPECT_EQ(hash_id_list(seeds, NodeKind::Add, 0, ids, n), ExprNode(AddNode{v}).hash(seeds));
      EXPECT_EQ(hash_id_list(seeds, NodeKind::Mul, 0, ids, n), ExprNode(MulNode{v}).hash(seeds));
      EXPECT_EQ(hash_id_list(seeds, NodeKind::Predicate, 7, ids, n),
                ExprNode(PredicateNode{PredicateKind::Or, v}).hash(seeds));
    }
    EXPECT_EQ(hash_id_fields(seeds, NodeKind::Pow, ids, 2), ExprNode(PowNode{ids[0], ids[1]}).hash(seeds));
    EXPECT_EQ(hash_id_fields(seeds, NodeKind::Forall, ids, 2), ExprNode(ForallNode{ids[0], ids[1]}).hash(seeds));
    EXPECT_EQ(hash_id_fields(seeds, NodeKind::Exists, ids, 2), ExprNode(ExistsNode{ids[0], ids[1]}).hash(seeds));
    EXPECT_EQ(hash_id_fields(seeds, NodeKind::BigO, ids, 1), ExprNode(BigONode{ids[0]}).hash(seeds));
    EXPECT_EQ(hash_id_fields(seeds, NodeKind::RootSum, ids, 3),
              ExprNode(RootSumNode{ids[0], ids[1], ids[2]}).hash(seeds));
    const int64_t value = static_cast<int64_t>(rng()) >> (round % 64);
    for (int64_t v : {value, -value, int64_t(0), INT64_MIN, INT64_MAX}) {
      EXPECT_EQ(hash_small_integer(seeds, v), ExprNode(IntegerNode{BigInt(v)}).hash(seeds)) << v;
    }
  }
}

// The pair constructors check their ids like every constructor, and a
// refusal leaves the pool usable.
TEST(ExprPoolLookup, PairConstructorsRefuseUnissuedIds) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  const ExprId next = pool.len();
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"add_pair, second", [&] { pool.add_pair(a, next); }},
      {"add_pair, first", [&] { pool.add_pair(next + 5, a); }},
      {"mul_pair, larger first", [&] { pool.mul_pair(next, a); }},
      {"mul_pair, larger second", [&] { pool.mul_pair(a, next); }},
      {"pow", [&] { pool.pow(next, next); }},
  };
  for (const auto& [what, call] : cases) {
    EXPECT_EQ(contract_message(call), kOutOfRange) << what;
    EXPECT_EQ(pool.len(), next) << what;
  }
  EXPECT_EQ(pool.add_pair(a, a), next);
}

// reserve() sizes the index ahead; nodes interned before and after it, and
// across later growth, are all found again.
TEST(ExprPoolLookup, ReserveKeepsEveryNodeFindable) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  std::vector<ExprId> sums;
  for (int i = 0; i < 500; ++i) sums.push_back(pool.add_pair(x, pool.integer_i64(i)));
  pool.reserve(5000);
  pool.reserve(10);  // never shrinks
  for (int i = 500; i < 4000; ++i) sums.push_back(pool.add_pair(x, pool.integer_i64(i)));
  const uint32_t len = pool.len();
  for (int i = 0; i < 4000; ++i) EXPECT_EQ(pool.add({pool.integer_i64(i), x}), sums[i]) << i;
  EXPECT_EQ(pool.len(), len);
}

// Threads build the same sums and products through the pair and the list
// constructors at once; each node gets one id whichever path wins.
TEST(ExprPoolLookupConcurrency, PairAndListPathsAgreeAcrossThreads) {
  ExprPool pool;
  constexpr int kSymbols = 400;
  constexpr int kThreads = 4;
  std::vector<ExprId> syms;
  for (int i = 0; i < kSymbols; ++i) syms.push_back(pool.symbol("s" + std::to_string(i), Domain::Real));
  std::vector<std::vector<ExprId>> got(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i + 1 < kSymbols; ++i) {
        const ExprId a = syms[i], b = syms[i + 1];
        const ExprId n = pool.integer_i64(i % 37);
        if (t % 2 == 0) {
          got[t].push_back(pool.add_pair(b, a));
          got[t].push_back(pool.mul_pair(n, a));
        } else {
          got[t].push_back(pool.add({a, b}));
          got[t].push_back(pool.mul({a, pool.integer(BigInt(i % 37))}));
        }
      }
    });
  }
  go.store(true);
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]) << "thread " << t;
  EXPECT_EQ(pool.len(), uint32_t(kSymbols + 37 + 2 * (kSymbols - 1)));
}

}  // namespace
}  // namespace quorvane
