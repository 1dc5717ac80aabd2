// The expression pool: hash-consing, dense ids, lock-free reads, child-id
// checks at intern, the node queries, and concurrent interning.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "core/kernel/pool.hpp"
#include "core/kernel/queries.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"

namespace quorvane {
namespace {

using testing::contract_message;
using testing::kOutOfRange;

// Builds the node without storing it, so a caller must pass it to intern() to get an id. The last
// field is the commutative flag, which keeps such a symbol apart from one of the same name and
// domain made by pool.symbol() with its default flag.
ExprNode nc_symbol(const char* name) { return SymbolNode{name, Domain::Real, false}; }

TEST(ExprPool, FreshPoolIsEmptyAndIdsAreDense) {
  ExprPool pool;
  EXPECT_EQ(pool.len(), 0u);
  EXPECT_TRUE(pool.is_empty());
  // The first id of a pool is 0, so 0 is an ordinary id here and cannot serve as a "no node"
  // marker.
  EXPECT_EQ(pool.symbol("x", Domain::Real), 0u);
  EXPECT_EQ(pool.symbol("x", Domain::Real), 0u);  // a hit raises nothing
  EXPECT_EQ(pool.len(), 1u);
  EXPECT_FALSE(pool.is_empty());
  EXPECT_EQ(pool.symbol("y", Domain::Real), 1u);
  EXPECT_EQ(pool.len(), 2u);
}

// Pairs of nodes that look alike but must receive different ids.
TEST(ExprPool, DistinctNodesGetDistinctIds) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  // The sides are builders, not nodes: each is called twice, so the second intern gets a node
  // built afresh and can only find the first one by content.
  struct Case {
    const char* what;
    std::function<ExprNode()> lhs, rhs;
  };
  // The lambdas capture a and b by reference and run later in the loop, so both symbols must
  // outlive this table.
  const std::vector<Case> cases = {
      {"Integer 2 and Rational 2/1", [] { return IntegerNode{BigInt(2)}; },
       [] { return RationalNode{BigRat(BigInt(2), BigInt(1))}; }},
      {"Float 1.0 at 53 and 64 bits", [] { return FloatNode{BigFloat(1.0, 53)}; },
       [] { return FloatNode{BigFloat(1.0, 64)}; }},
      {"Float +0 and -0", [] { return FloatNode{BigFloat(0.0, 53)}; }, [] { return FloatNode{BigFloat(-0.0, 53)}; }},
      {"Float NaN and a number", [] { return FloatNode{BigFloat(std::nan(""), 53)}; },
       [] { return FloatNode{BigFloat(1.0, 53)}; }},
      {"Float +inf and -inf", [] { return FloatNode{BigFloat(HUGE_VAL, 53)}; },
       [] { return FloatNode{BigFloat(-HUGE_VAL, 53)}; }},
      {"x Real and x Complex", [] { return SymbolNode{"x", Domain::Real, true}; },
       [] { return SymbolNode{"x", Domain::Complex, true}; }},
      {"x commutative and not", [] { return SymbolNode{"x", Domain::Real, true}; },
       [] { return SymbolNode{"x", Domain::Real, false}; }},
      {"symbol names that differ in a byte past eight", [] { return SymbolNode{"abcdefgh1", Domain::Real, true}; },
       [] { return SymbolNode{"abcdefgh2", Domain::Real, true}; }},
      {"Add [a, b] and [b, a] interned directly", [&] { return AddNode{{a, b}}; },
       [&] { return AddNode{{b, a}}; }},
      {"Add [a] and Add [a, a]", [&] { return AddNode{{a}}; }, [&] { return AddNode{{a, a}}; }},
      {"Add and Mul of the same ids", [&] { return AddNode{{a, b}}; }, [&] { return MulNode{{a, b}}; }},
      {"Pow a^b and b^a", [&] { return PowNode{a, b}; }, [&] { return PowNode{b, a}; }},
      {"Func f and g", [&] { return FuncNode{"f", {a}}; }, [&] { return FuncNode{"g", {a}}; }},
      {"Predicate Lt and Le", [&] { return PredicateNode{PredicateKind::Lt, {a, b}}; },
       [&] { return PredicateNode{PredicateKind::Le, {a, b}}; }},
      {"Forall and Exists", [&] { return ForallNode{a, b}; }, [&] { return ExistsNode{a, b}; }},
      {"Piecewise defaults", [&] { return PiecewiseNode{{{a, b}}, a}; },
       [&] { return PiecewiseNode{{{a, b}}, b}; }},
      {"RootSum var and body swapped", [&] { return RootSumNode{a, a, b}; }, [&] { return RootSumNode{a, b, a}; }},
      {"BigO and Func O", [&] { return BigONode{a}; }, [&] { return FuncNode{"O", {a}}; }},
  };
  for (const Case& tc : cases) {
    // Taken for each case because cases share nodes. The growth check below is therefore an upper
    // bound of two: the Add [a, b] of the "Add and Mul" case is already stored by the "[a, b] and
    // [b, a]" case, so only the Mul is new there and the pool grows by one.
    const uint32_t before = pool.len();
    ExprId l = pool.intern(tc.lhs());
    ExprId r = pool.intern(tc.rhs());
    EXPECT_NE(l, r) << tc.what;
    // Both sides are looked up again only after both are stored, so a lookup that confused the
    // pair would return the wrong one of the two ids here.
    EXPECT_EQ(pool.intern(tc.lhs()), l) << tc.what;
    EXPECT_EQ(pool.intern(tc.rhs()), r) << tc.what;
    EXPECT_LE(pool.len(), before + 2) << tc.what;
  }
}

// Nodes built separately but structurally equal share one id.
TEST(ExprPool, EqualNodesShareOneId) {
  ExprPool pool;
  // A builder instead of a node, so that the two interns of a case share no storage and must be
  // matched by value.
  struct Case {
    const char* what;
    std::function<ExprNode()> build;
  };
  const std::vector<Case> cases = {
      {"NaN of one precision", [] { return FloatNode{BigFloat(std::nan(""), 53)}; }},
      {"negative NaN of one precision", [] { return FloatNode{BigFloat(-std::nan(""), 53)}; }},
      {"big integer", [] { return IntegerNode{*BigInt::from_string("-98765432109876543210987654321")}; }},
      {"rational", [] { return RationalNode{BigRat(BigInt(-6), BigInt(4))}; }},
      {"float 0.1 at 200 bits", [] { return FloatNode{BigFloat(0.1, 200)}; }},
      {"unicode symbol", [] { return SymbolNode{"\xCE\xB1", Domain::Positive, true}; }},
  };
  for (const Case& tc : cases) {
    ExprId first = pool.intern(tc.build());
    // Read after the first intern, since that one may or may not add a node: the negative NaN
    // finds the node left by the case before it. The second intern must add none.
    const uint32_t len = pool.len();
    EXPECT_EQ(pool.intern(tc.build()), first) << tc.what;
    EXPECT_EQ(pool.len(), len) << tc.what;
  }
  // The two NaN signs agree with equality: both are NaN, so one node.
  EXPECT_EQ(pool.intern(FloatNode{BigFloat(std::nan(""), 53)}), pool.intern(FloatNode{BigFloat(-std::nan(""), 53)}));
}

// Every stored node, copied out and interned again, finds itself: hash and
// equality agree for every kind, and get() is a faithful deep copy.
TEST(ExprPool, ReinterningACopyReturnsTheSameId) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  // A non-commutative symbol is included because the flag is part of a node's identity; a copy
  // that lost it would be stored as a new node.
  ExprId nc = pool.intern(nc_symbol("A"));
  ExprId big = pool.integer(*BigInt::from_string("123456789012345678901234567890123456789"));
  ExprId half = pool.rational_i32(1, 2);
  ExprId f = pool.float_(3.25, 300);
  // NaN is the hard case for the loop below: under ordinary floating-point comparison it differs
  // from itself, so node equality has to treat it as equal or the copy would get a new id.
  ExprId nan = pool.float_(std::nan(""), 30);
  ExprId s = pool.add({x, big, half, f});
  ExprId m = pool.mul({nc, x});
  ExprId pw = pool.piecewise({{pool.lt(x, half), s}}, m);
  pool.root_sum(pool.pow(x, nan), x, pool.func("g", {pw}));
  pool.forall(x, pool.exists(nc, pool.big_o(s)));
  pool.pred_and({pool.pred_true(), pool.pred_false(), pool.pred_not(pool.pred_true())});
  // Fixed before the loop, because the loop interns. If a copy were stored as a new node, a bound
  // read from the pool on each turn would grow along with it.
  const uint32_t len = pool.len();
  for (ExprId id = 0; id < len; ++id) {
    ExprNode copy = pool.get(id);
    EXPECT_TRUE(copy == pool.node(id)) << id;
    // Both hashes use the same fixed seeds, which makes them comparable without knowing the seeds
    // the pool itself works with.
    EXPECT_EQ(copy.hash(HashSeeds{1, 2}), pool.node(id).hash(HashSeeds{1, 2})) << id;
    // This must stay the last use of the copy, since the move gives its contents away.
    EXPECT_EQ(pool.intern(std::move(copy)), id) << id;
  }
  EXPECT_EQ(pool.len(), len);
}

TEST(ExprPool, DeepCopyIsIndependentOfTheStore) {
  ExprPool pool;
  ExprId f = pool.float_(1.0, 64);
  ExprNode copy = pool.get(f);
  // A reference into the local copy, not into the pool, so it is valid only as long as the copy
  // is.
  const FloatNode& fc = copy.as<FloatNode>();
  EXPECT_EQ(fc.value.precision(), 64);
  EXPECT_NE(fc.value.get(), pool.node(f).as<FloatNode>().value.get());  // not shared storage
  // Exact comparison is fine because 1.0 has an exact binary form at both precisions.
  EXPECT_EQ(fc.value.to_double(), 1.0);
}

// Many nodes force the index to grow several times and the store to open
// many segments; every node must stay readable at its id.
TEST(ExprPool, ManyNodesStayReadableAcrossGrowth) {
  ExprPool pool;
  constexpr int64_t kCount = 200000;
  // The values i * 7 - 3 are all different, so each intern makes a new node, and in an empty pool
  // the i-th one must get id i. The check is fatal, so one wrong id stops the loop instead of
  // printing a failure for each id after it.
  for (int64_t i = 0; i < kCount; ++i) ASSERT_EQ(pool.integer_i64(i * 7 - 3), ExprId(i));
  // The stride samples 201 ids spread over the whole range, from the oldest nodes to id 199400. Id
  // 997, for example, must hold 997 * 7 - 3 = 6976, and interning that value again must lead back
  // to 997 through the grown index.
  for (int64_t i = 0; i < kCount; i += 997) {
    EXPECT_EQ(as_i64(pool, ExprId(i)), i * 7 - 3);
    EXPECT_EQ(pool.integer_i64(i * 7 - 3), ExprId(i));
  }
  EXPECT_EQ(pool.len(), uint32_t(kCount));
}

TEST(ExprPool, ReadsOfUnissuedIdsFail) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  // Ids are dense, so the length is the smallest id not yet issued, here 1. It is the tightest
  // test of the bounds check: a comparison off by one would let it through. The table also tries
  // the largest 32-bit id.
  const ExprId bad = pool.len();
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"get", [&] { pool.get(bad); }},
      {"node", [&] { pool.node(bad); }},
      {"with_node", [&] { pool.with_node(bad, [](const ExprNode&) { return 0; }); }},
      {"children", [&] { children(pool, bad); }},
      {"is_commutative", [&] { pool.is_commutative(bad); }},
      {"is_symbol", [&] { is_symbol(pool, bad); }},
      {"as_i64", [&] { as_i64(pool, bad); }},
      {"symbol_name_or_x", [&] { symbol_name_or_x(pool, bad); }},
      {"collect_free_symbols", [&] {
         // A local set to satisfy the signature; the id is refused, so its contents do not matter.
         std::set<ExprId> s;
         collect_free_symbols(pool, bad, s);
       }},
      {"largest id", [&] { pool.get(0xFFFFFFFFu); }},
  };
  for (const auto& [what, read] : reads) EXPECT_EQ(contract_message(read), kOutOfRange) << what;
  // A failed read must not add a node, and the valid id must still be readable afterwards.
  EXPECT_EQ(pool.len(), 1u);
  EXPECT_EQ(symbol_name(pool, x), "x");
}

// A node may only refer to ids already issued: an unknown child in any field
// is refused before the node exists, so no node can point forward and no
// cycle can form. The refusal leaves the pool usable (not poisoned).
TEST(ExprPool, InternRefusesUnissuedChildIds) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  const ExprId next = pool.len();  // the id the refused node would have had
  const ExprId far = 1000;
  // The nodes are filled in directly rather than through pool.add() and the like, so intern()
  // itself is what has to find the bad id. Kinds with several child fields get one case per field,
  // since a check that skipped a field would show only there.
  const std::vector<std::pair<const char*, ExprNode>> cases = {
      {"Add term refers to itself", AddNode{{a, next}}},
      {"Mul factor", MulNode{{far, a}}},
      {"Pow base", PowNode{next, a}},
      {"Pow exponent", PowNode{a, next}},
      {"Func argument", FuncNode{"f", {a, a, far}}},
      {"Piecewise condition", PiecewiseNode{{{far, a}}, a}},
      {"Piecewise value", PiecewiseNode{{{a, far}}, a}},
      {"Piecewise default", PiecewiseNode{{{a, a}}, next}},
      {"Predicate argument", PredicateNode{PredicateKind::And, {a, far}}},
      {"Forall var", ForallNode{far, a}},
      {"Exists body", ExistsNode{a, next}},
      {"BigO argument", BigONode{next}},
      {"RootSum variable", RootSumNode{a, next, a}},
      {"RootSum body", RootSumNode{a, a, far}},
  };
  // The length check matters for the later cases too: if a refused node still took an id, next
  // would become a valid id and the cases after it would no longer test anything.
  for (const auto& [what, node] : cases) {
    EXPECT_EQ(contract_message([&] { pool.intern(node); }), kOutOfRange) << what;
    EXPECT_EQ(pool.len(), 1u) << what;
  }
  // Constructors go through the same check.
  EXPECT_EQ(contract_message([&] { pool.add({a, next}); }), kOutOfRange);
  // The refused id is far beyond the end here, while the sum above uses the very next one.
  EXPECT_EQ(contract_message([&] { pool.pow(a, far); }), kOutOfRange);
  EXPECT_EQ(contract_message([&] { pool.mul({a, far}); }), kOutOfRange);
  // Not poisoned: the next intern succeeds and takes the next dense id.
  EXPECT_EQ(pool.add({a, a}), next);
  // Exactly one node was added since the start, so none of the refusals left a gap in the ids.
  EXPECT_EQ(pool.len(), next + 1);
}

TEST(ExprPool, ChildrenAndOperands) {
  ExprPool pool;
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId c = pool.symbol("c", Domain::Real);
  struct Case {
    const char* what;
    ExprId id;
    std::vector<ExprId> expected;
  };
  // Only Add, Mul, Pow and Func report children. The other kinds give an empty list even when they
  // hold ids, as Piecewise and RootSum do, so a walk built on children() alone does not reach what
  // is inside them. Order and duplicates are kept: [c, a, c] comes back as it was stored.
  const std::vector<Case> cases = {
      {"Add in stored order", pool.intern(AddNode{{c, a, c}}), {c, a, c}},
      {"Mul", pool.intern(MulNode{{b, a}}), {b, a}},
      {"Pow", pool.pow(b, a), {b, a}},
      {"Func", pool.func("f", {c, b}), {c, b}},
      {"Func without arguments", pool.func("f", {}), {}},
      {"Symbol", a, {}},
      {"Integer", pool.integer_i64(4), {}},
      {"Piecewise", pool.piecewise({{a, b}}, c), {}},
      {"Predicate", pool.lt(a, b), {}},
      {"Forall", pool.forall(a, b), {}},
      {"Exists", pool.exists(a, b), {}},
      {"BigO", pool.big_o(a), {}},
      {"RootSum", pool.root_sum(a, b, c), {}},
  };
  // Both functions are held to the same expected list, so a change to one has to be made in the
  // other.
  for (const Case& tc : cases) {
    EXPECT_EQ(children(pool, tc.id), tc.expected) << tc.what;
    EXPECT_EQ(operands(pool, tc.id), tc.expected) << tc.what;
  }
}

TEST(ExprPool, Commutativity) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId two = pool.integer_i64(2);
  ExprId A = pool.intern(nc_symbol("A"));
  ExprId B = pool.intern(nc_symbol("B"));
  ExprId deep_nc = x;
  // A enters at step 500 and the 499 later steps wrap that sum, so the answer for the top node
  // depends on something far below it.
  for (int i = 0; i < 1000; ++i) deep_nc = pool.add({deep_nc, i == 500 ? A : two});
  struct Case {
    const char* what;
    ExprId id;
    bool commutative;
  };
  // One non-commutative symbol in a field is enough to make the whole node non-commutative, so
  // each kind is tried with A in different fields. The variable of a RootSum is the exception,
  // while the variable of a Forall does count.
  const std::vector<Case> cases = {
      {"commutative symbol", x, true},
      {"non-commutative symbol", A, false},
      {"numbers", pool.add({two, pool.rational_i32(1, 3), pool.float_(0.5, 53)}), true},
      {"empty Add", pool.add({}), true},
      {"Add with an A inside", pool.add({x, A}), false},
      {"Mul of A and B", pool.mul({A, B}), false},
      {"Pow with a non-commutative exponent", pool.pow(x, A), false},
      {"Func argument", pool.func("f", {x, pool.pow(A, two)}), false},
      {"Func without arguments", pool.func("f", {}), true},
      {"Piecewise condition", pool.piecewise({{A, x}}, x), false},
      {"Piecewise value", pool.piecewise({{x, A}}, x), false},
      {"Piecewise default", pool.piecewise({{x, x}}, A), false},
      {"Piecewise all commutative", pool.piecewise({{x, two}}, x), true},
      {"Predicate", pool.lt(x, A), false},
      {"Forall variable", pool.forall(A, x), false},
      {"Exists body", pool.exists(x, A), false},
      {"BigO", pool.big_o(A), false},
      // The bound variable of a RootSum does not count.
      {"RootSum with a non-commutative variable", pool.root_sum(x, A, x), true},
      {"RootSum with a non-commutative polynomial", pool.root_sum(A, x, x), false},
      {"RootSum with a non-commutative body", pool.root_sum(x, x, A), false},
      {"a non-commutative symbol 500 sums deep", deep_nc, false},
  };
  for (const Case& tc : cases) {
    // The pool's answer and the separate query must be exact opposites for each case, the RootSum
    // exception included.
    EXPECT_EQ(pool.is_commutative(tc.id), tc.commutative) << tc.what;
    EXPECT_EQ(has_noncommutative_symbol(pool, tc.id), !tc.commutative) << tc.what;
  }
}

TEST(ExprPool, NonFiniteFloatFlagReachesEveryAncestor) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId two = pool.integer_i64(2);
  // Built before any non-finite float exists, and looked up again after.
  ExprId early = pool.add({x, pool.float_(0.5, 53)});
  ExprId inf = pool.float_(std::numeric_limits<double>::infinity(), 53);
  ExprId minus_inf = pool.float_(-std::numeric_limits<double>::infinity(), 53);
  ExprId nan = pool.float_(std::numeric_limits<double>::quiet_NaN(), 53);
  // A chain 10^5 deep whose every level uses the one below twice.
  ExprId shared = pool.add({x, nan});
  // Each level multiplies the one below by itself, so written out as a tree the chain would hold
  // 2^100000 copies of the innermost sum. A query that ignored sharing would never finish, and one
  // that recursed per level could run out of stack.
  for (int i = 0; i < 100000; ++i) shared = pool.func("sin", {pool.mul({shared, shared})});
  // The same shape without NaN is needed as well: a search that stops at the first hit may answer
  // true early, but can answer false only after ruling out the whole chain.
  ExprId clean = x;
  for (int i = 0; i < 100000; ++i) clean = pool.func("sin", {pool.mul({clean, clean})});
  struct Case {
    const char* what;
    ExprId id;
    bool holds;
  };
  // The finite float and the early sum guard against a flag that leaks between nodes: non-finite
  // floats in the same pool must not change the answer for a node that contains none, even when it
  // is interned again.
  const std::vector<Case> cases = {
      {"inf", inf, true},
      {"-inf", minus_inf, true},
      {"NaN", nan, true},
      {"finite float", pool.float_(0.5, 53), false},
      {"symbol", x, false},
      {"sum built before any infinity", early, false},
      {"the same sum interned again", pool.add({x, pool.float_(0.5, 53)}), false},
      {"sum", pool.add({x, inf}), true},
      {"pair product", pool.mul_pair(two, inf), true},
      {"pair sum", pool.add_pair(x, minus_inf), true},
      {"power base", pool.pow(inf, two), true},
      {"power exponent", pool.pow(x, nan), true},
      {"call", pool.func("cos", {pool.func("sin", {pool.add({x, inf})})}), true},
      {"Piecewise condition", pool.piecewise({{pool.lt(x, inf), x}}, x), true},
      {"Piecewise default", pool.piecewise({{pool.lt(x, two), x}}, nan), true},
      {"BigO", pool.big_o(inf), true},
      {"RootSum body", pool.root_sum(x, x, inf), true},
      {"Forall body", pool.forall(x, pool.lt(x, inf)), true},
      {"shared chain 10^5 deep", shared, true},
      {"the same chain without NaN", clean, false},
  };
  for (const Case& tc : cases) {
    // Asked both of the pool and through the free function, which must agree.
    EXPECT_EQ(pool.holds_non_finite_float(tc.id), tc.holds) << tc.what;
    EXPECT_EQ(holds_non_finite_float(pool, tc.id), tc.holds) << tc.what;
  }
}

TEST(ExprPool, CollectFreeSymbols) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId t = pool.symbol("t", Domain::Real);
  ExprId one = pool.integer_i64(1);
  // The third field lists the ids the call hands back for the caller to visit next, not the
  // symbols it finds.
  struct Case {
    const char* what;
    ExprId id;
    std::vector<ExprId> returned;
  };
  // The call looks at one node only and returns its child ids unfiltered: numbers stay in the
  // list, and so do repeats, as with the id one in the Piecewise case. Unlike children(), it also
  // covers Piecewise, predicates, quantifiers, BigO and RootSum.
  const std::vector<Case> cases = {
      {"Integer", one, {}},
      {"Rational", pool.rational_i32(1, 2), {}},
      {"Float", pool.float_(1.0, 53), {}},
      {"Add", pool.intern(AddNode{{y, x}}), {y, x}},
      {"Mul", pool.mul({x, one}), {x, one}},
      {"Pow", pool.pow(x, y), {x, y}},
      {"Func", pool.func("f", {y, one}), {y, one}},
      {"Piecewise pairs then default", pool.piecewise({{x, one}, {y, t}}, one), {x, one, y, t, one}},
      {"Predicate", pool.pred_or({y, x}), {y, x}},
      {"Forall", pool.forall(t, x), {t, x}},
      {"Exists", pool.exists(t, y), {t, y}},
      {"BigO", pool.big_o(x), {x}},
      {"RootSum binds its variable but returns it", pool.root_sum(x, t, y), {x, t, y}},
  };
  // The set starts empty for each case and must stay so, because these nodes are not symbols
  // themselves and their children are returned rather than collected.
  for (const Case& tc : cases) {
    std::set<ExprId> symbols;
    EXPECT_EQ(collect_free_symbols(pool, tc.id, symbols), tc.returned) << tc.what;
    EXPECT_TRUE(symbols.empty()) << tc.what;
  }
  // For a symbol the roles are reversed: nothing is returned and the id goes into the set.
  // Starting with y shows that the set is added to, not replaced, so one set can serve a whole
  // walk.
  std::set<ExprId> symbols{y};
  EXPECT_TRUE(collect_free_symbols(pool, x, symbols).empty());
  EXPECT_EQ(symbols, (std::set<ExprId>{x, y}));
}

TEST(ExprPool, SingleNodeQueries) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId inf_real = pool.symbol("\xE2\x88\x9E", Domain::Real);
  ExprId inf_nc = pool.intern(nc_symbol("\xE2\x88\x9E"));
  ExprId zero = pool.integer_i64(0);
  ExprId neg_one = pool.integer_i64(-1);
  ExprId two = pool.integer_i64(2);
  // The rational and float forms of 0 and 2 are decoys: is_zero and is_two accept Integer nodes
  // only, so a caller that wants any numeric zero has to test the other kinds itself.
  ExprId rat_zero = pool.rational_i32(0, 1);
  ExprId rat_two = pool.rational_i32(2, 1);
  ExprId float_zero = pool.float_(0.0, 53);
  ExprId float_two = pool.float_(2.0, 53);
  ExprId sin0 = pool.func("sin", {});
  ExprId sin2 = pool.func("sin", {x, x});
  ExprId exp_x = pool.func("exp", {x});
  ExprId exp_xx = pool.func("exp", {x, x});
  ExprId log_x = pool.func("log", {x});
  // The last field lists the ids that must answer true; each other id in the pool-wide list below
  // must answer false.
  struct Case {
    const char* what;
    std::function<bool(ExprId)> query;
    std::vector<ExprId> yes;
  };
  const std::vector<ExprId> all = {x,        inf_real,  inf_nc, zero,  neg_one, two,    rat_zero, rat_two,
                                   float_zero, float_two, sin0,   sin2,  exp_x,   exp_xx, log_x};
  // In the log entry the optional result is compared with x directly. An empty optional is unequal
  // to any id, so a node that is not a one-argument log call gives false without a separate check.
  const std::vector<Case> cases = {
      {"is_symbol", [&](ExprId i) { return is_symbol(pool, i); }, {x, inf_real, inf_nc}},
      {"is_zero", [&](ExprId i) { return is_zero(pool, i); }, {zero}},
      {"is_neg_one", [&](ExprId i) { return is_neg_one(pool, i); }, {neg_one}},
      {"is_two", [&](ExprId i) { return is_two(pool, i); }, {two}},
      {"is_pos_infinity, any domain or flag", [&](ExprId i) { return is_pos_infinity(pool, i); },
       {inf_real, inf_nc}},
      {"is_sin_call, any arity", [&](ExprId i) { return is_sin_call(pool, i); }, {sin0, sin2}},
      {"is_exp_of x", [&](ExprId i) { return is_exp_of(pool, i, x); }, {exp_x}},
      {"unary_call_arg log", [&](ExprId i) { return unary_call_arg(pool, i, "log") == x; }, {log_x}},
      {"integer_value", [&](ExprId i) { return integer_value(pool, i).has_value(); }, {zero, neg_one, two}},
  };
  // Running each query over the full list is what catches one that accepts too much, such as
  // is_exp_of matching the call with two arguments.
  for (const Case& tc : cases) {
    for (ExprId id : all) {
      const bool expected = std::find(tc.yes.begin(), tc.yes.end(), id) != tc.yes.end();
      EXPECT_EQ(tc.query(id), expected) << tc.what << " of id " << id;
    }
  }
  EXPECT_FALSE(is_exp_of(pool, exp_x, two));
  // "ex" is a prefix of the stored name "exp", so this fails if names are compared only up to the
  // shorter length.
  EXPECT_FALSE(unary_call_arg(pool, exp_x, "ex").has_value());
  EXPECT_EQ(*integer_value(pool, neg_one), BigInt(-1));
}

TEST(ExprPool, AsI64AtTheSignedBoundaries) {
  ExprPool pool;
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  };
  // The values are text because some do not fit a 64-bit integer. The last two catch a conversion
  // that keeps only the low 64 bits: 2^64 would turn into 0 and -(2^64 - 1) into 1, both of which
  // look like valid results.
  const Case cases[] = {
      {"0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"-18446744073709551615", std::nullopt},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(as_i64(pool, pool.integer(*BigInt::from_string(tc.text))), tc.expected) << tc.text;
  }
  // The kind of the node decides, not its value: 3/1 and 3.0 are whole numbers but not Integer
  // nodes.
  EXPECT_EQ(as_i64(pool, pool.rational_i32(3, 1)), std::nullopt);
  EXPECT_EQ(as_i64(pool, pool.float_(3.0, 53)), std::nullopt);
}

TEST(ExprPool, SymbolNameFallbacks) {
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId n = pool.integer_i64(5);
  EXPECT_EQ(symbol_name(pool, x), "x");
  EXPECT_EQ(symbol_name(pool, n), std::nullopt);
  // The largest unsigned 64-bit index would print as a negative number if it passed through a
  // signed type on its way into the name.
  const std::vector<std::tuple<const char*, std::function<std::string(ExprId)>, std::string>> cases = {
      {"or_x", [&](ExprId i) { return symbol_name_or_x(pool, i); }, "x"},
      {"or_empty", [&](ExprId i) { return symbol_name_or_empty(pool, i); }, ""},
      {"or_param", [&](ExprId i) { return symbol_name_or_param(pool, i, 18446744073709551615ull); },
       "p18446744073709551615"},
      {"or_x_n", [&](ExprId i) { return symbol_name_or_x_n(pool, i, 0); }, "x0"},
      {"or_y_n", [&](ExprId i) { return symbol_name_or_y_n(pool, i, 12); }, "y12"},
  };
  ExprId named = pool.symbol("alpha", Domain::Real);
  // The Integer node n has no name and so gets the fallback; for a real symbol the fallback and
  // the index are ignored.
  for (const auto& [what, query, fallback] : cases) {
    EXPECT_EQ(query(n), fallback) << what;
    EXPECT_EQ(query(named), "alpha") << what;
  }
}

// Several threads intern overlapping sets of nodes while others read. Equal
// nodes must get one id whichever thread wins, and the ids must be exactly
// 0..len-1 with no gaps.
TEST(ExprPoolConcurrency, InterningFromSeveralThreadsGivesDenseUniqueIds) {
  ExprPool pool;
  constexpr int kThreads = 6;
  constexpr int kShared = 3000;   // every thread interns these
  constexpr int kPrivate = 2000;  // only one thread interns each of these
  // The rows have their full size before the threads start. Each thread then writes only to its
  // own row, so the results need no lock and nothing is reallocated during the run.
  std::vector<std::vector<ExprId>> shared_ids(kThreads, std::vector<ExprId>(kShared));
  std::vector<std::vector<ExprId>> private_ids(kThreads, std::vector<ExprId>(kPrivate));
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run; the
    // rest is shared by reference and outlives the joins below.
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Odd threads count down: at i = 0 they take k = 2999 while even ones take k = 0. Results
      // are stored under k, not i, so the rows can be compared whatever the order.
      for (int i = 0; i < kShared; ++i) {
        // Alternate directions so threads meet on the same nodes.
        int k = (t % 2 == 0) ? i : kShared - 1 - i;
        ExprId s = pool.symbol("s" + std::to_string(k), Domain::Real);
        shared_ids[t][k] = pool.add({s, pool.integer_i64(k)});
      }
      for (int i = 0; i < kPrivate; ++i) {
        // The arguments start at 1000000, clear of the shared integers 0 to 2999, and the thread
        // number in the function name keeps the calls of different threads apart.
        private_ids[t][i] = pool.func("t" + std::to_string(t), {pool.integer_i64(1000000 + i)});
      }
      // Counted only after the thread's last intern, so the reader goes on until all of them have
      // finished.
      done.fetch_add(1);
    });
  }
  // A reader thread that walks whatever is visible while interns run.
  std::thread reader([&] {
    while (!go.load()) std::this_thread::yield();
    // Each round looks at the newest 64 ids, where a node published too early would show. The test
    // for n > 64 is needed because ids are unsigned and n - 64 would wrap around in a small pool.
    // A child id must be below its parent's, since a child has to be issued before a node can
    // refer to it.
    while (done.load() < kThreads) {
      const uint32_t n = pool.len();
      for (ExprId id = n > 64 ? n - 64 : 0; id < n; ++id) {
        for (ExprId c : children(pool, id)) ASSERT_LT(c, id);
      }
    }
  });
  // Released only once the threads have been created, so that their work overlaps instead of
  // running one after another.
  go.store(true);
  for (auto& th : threads) th.join();
  reader.join();

  // Row 0 is the reference: equal rows mean that for each k the threads received the same id,
  // whichever of them stored the node.
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(shared_ids[t], shared_ids[0]) << "thread " << t;
  std::set<ExprId> all;
  for (int t = 0; t < kThreads; ++t) {
    all.insert(shared_ids[t].begin(), shared_ids[t].end());
    all.insert(private_ids[t].begin(), private_ids[t].end());
  }
  // Only the ids the threads recorded are in the set, that is 3000 shared sums and 6 * 2000
  // private calls, 15000 in all. Fewer would mean that two different nodes got one id.
  EXPECT_EQ(all.size(), size_t(kShared + kThreads * kPrivate));
  // Distinct nodes: per shared k a symbol, an integer and a sum; the private
  // calls differ per thread but their integer arguments are common to all.
  const uint32_t expected_len = 3 * kShared + kPrivate + kThreads * kPrivate;
  // In numbers: 9000 shared nodes, 2000 common integers and 12000 calls make 23000. A higher count
  // would mean that a race stored some node twice.
  EXPECT_EQ(pool.len(), expected_len);
  // Dense: every id below len is a readable node, and re-interning any of
  // them from this thread finds it again.
  for (ExprId id = 0; id < pool.len(); ++id) EXPECT_EQ(pool.intern(pool.get(id)), id);
  EXPECT_EQ(pool.len(), expected_len);
}

}  // namespace
}  // namespace quorvane
