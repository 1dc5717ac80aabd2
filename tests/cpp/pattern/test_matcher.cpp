// Pattern matching: the wildcard convention, structural and AC matching,
// instantiation, match_pattern over shared DAGs, the caps, user rules and the
// head-indexed engine.
#include <gtest/gtest.h>

#include "core/kernel/contract.hpp"
#include "core/pattern/matcher.hpp"
#include "core/simplify/indexed_engine.hpp"

namespace quorvane {
namespace {

class MatcherTest : public ::testing::Test {
 protected:
  ExprPool pool;
  ExprId x = pool.symbol("x", Domain::Real);
  ExprId y = pool.symbol("y", Domain::Real);
  ExprId u = pool.symbol("u", Domain::Real);
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId c = pool.symbol("c", Domain::Real);
  ExprId X = pool.symbol("X", Domain::Real);
  ExprId I(int64_t v) { return pool.integer_i64(v); }
  ExprId f(const char* n, std::vector<ExprId> args) { return pool.func(n, std::move(args)); }
};

TEST(Wildcards, NameConvention) {
  struct Case {
    const char* name;
    bool wildcard;
  } const cases[] = {
      {"x", true}, {"alpha", true}, {"X", false}, {"_x", false}, {"1x", false}, {"", false},
      {"\xE2\x88\x9E", false},  // ∞
      {"\xCE\xB1", true},       // α
      {"\xCE\x91", false},      // Α
      {"\xC3\xA9t\xC3\xA9", true},  // été
      {"\xD0\xB6", true},       // ж
      // Regression: only Latin-1, Latin Extended-A, Greek and Cyrillic
      // lower-case letters counted.
      {"\xC9\x91", true},          // ɑ (IPA)
      {"\xE1\xBA\xA1", true},      // ạ
      {"\xE1\xBA\xA0", false},     // Ạ
      {"\xF0\x9D\x91\xA5", true},  // mathematical italic x
      {"\xF0\x9D\x90\xB4", false}, // mathematical italic A
      {"\xC7\x85", false},         // Dž, title case
      {"\xCA\xB0", true},          // modifier letter h (Lowercase)
      {"\xE2\x84\x93", true},      // script l
  };
  for (const Case& c : cases) {
    EXPECT_EQ(starts_lowercase(c.name), c.wildcard) << c.name;
    EXPECT_FALSE(starts_lowercase_if(c.name, false)) << c.name;
  }
}

TEST_F(MatcherTest, StructuralMatchBindsConsistently) {
  // x + x matches only a sum of one node twice.
  ExprId xx = pool.add({x, x});
  auto same = pattern_match(xx, pool.add({a, a}), {}, pool);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->at("x"), a);
  EXPECT_FALSE(pattern_match(xx, pool.add({X, pool.symbol("Y", Domain::Real)}), {}, pool));
  // A literal symbol matches by name only, whatever its domain.
  EXPECT_TRUE(pattern_match(X, pool.symbol("X", Domain::Positive), {}, pool));
  // Integers match equal Integer values only, of any size.
  ExprId huge = pool.integer(*BigInt::from_string("123456789012345678901234567890"));
  EXPECT_TRUE(pattern_match(huge, pool.integer(*BigInt::from_string("123456789012345678901234567890")), {}, pool));
  EXPECT_FALSE(pattern_match(I(2), pool.float_(2.0, 53), {}, pool));
  EXPECT_FALSE(pattern_match(I(2), pool.rational(BigInt(4), BigInt(2)), {}, pool) &&
               pool.kind(pool.rational(BigInt(4), BigInt(2))) != NodeKind::Integer);
}

TEST_F(MatcherTest, InstantiateReplacesBoundWildcardsOnly) {
  Bindings bnd{{"x", pool.add({X, I(1)})}};
  ExprId rhs = pool.mul({x, f("sin", {y})});
  EXPECT_EQ(instantiate(rhs, bnd, pool), pool.mul({pool.add({X, I(1)}), f("sin", {y})}));
}

TEST_F(MatcherTest, AcMatchingUpToOrder) {
  ExprId Y = pool.symbol("Y", Domain::Real), Z = pool.symbol("Z", Domain::Real);
  // x + y against three operands: x takes one, y (last) takes the rest.
  auto m = match_ac(pool.add({x, y}), pool.add({X, Y, Z}), {}, pool, 0, true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("x"), X);
  EXPECT_EQ(m->at("y"), pool.add({Y, Z}));
  // A last operand that is not a wildcard never matches more operands.
  EXPECT_FALSE(match_ac(pool.add({x, X}), pool.add({X, Y, Z}), {}, pool, 0, true));
  // f(x) + x with x last: x cannot be both a and the rest a + b.
  ExprId A = pool.symbol("A", Domain::Real), B = pool.symbol("B", Domain::Real);
  ExprId p = pool.intern(AddNode{{f("f", {x}), x}});  // interned unsorted: x last
  EXPECT_FALSE(match_ac(p, pool.add({f("f", {A}), A, B}), {}, pool, 0, true));
  // Non-commutative factors match up to order too.
  ExprId P = pool.symbol("P", Domain::Real, false), Q = pool.symbol("Q", Domain::Real, false);
  EXPECT_TRUE(match_ac(pool.mul({P, Q}), pool.mul({Q, P}), {}, pool, 0, false));
}

TEST_F(MatcherTest, MatchPatternInPreOrder) {
  ExprId e = pool.add({x, I(1)});
  auto all = match_pattern(x, e, pool, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].at("x"), e);
  EXPECT_EQ(all[1].at("x"), pool.node(e).as<AddNode>().terms[0]);
  EXPECT_EQ(all[2].at("x"), pool.node(e).as<AddNode>().terms[1]);
  auto literal = match_pattern(x, e, pool, false);
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_TRUE(literal[0].empty());
  // Root and argument both match; the root comes first.
  ExprId s = f("sin", {f("sin", {X})});
  auto two = match_pattern(f("sin", {u}), s, pool, true);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].at("u"), f("sin", {X}));
  EXPECT_EQ(two[1].at("u"), X);
  EXPECT_TRUE(match_pattern(f("cos", {u}), s, pool, true).empty());
}

// Regression: the walk used to visit the tree, 2^60 nodes for this DAG.
TEST_F(MatcherTest, SharedDagIsWalkedByDistinctNodes) {
  ExprId e = X;
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  EXPECT_TRUE(match_pattern(f("sin", {u}), e, pool, true).empty());
  auto hits = match_pattern(X, e, pool, false);
  EXPECT_EQ(hits.size(), kMaxPatternMatches);  // 2^60 occurrences, capped
}

TEST_F(MatcherTest, DeepExpressionAndDeepPattern) {
  ExprId e = X;
  for (int i = 0; i < 100000; ++i) e = pool.add({e, I(1)});
  EXPECT_EQ(match_pattern(f("sin", {u}), e, pool, true).size(), 0u);
  // Structural matching and instantiation keep their own stacks.
  EXPECT_TRUE(pattern_match(e, e, {}, pool));
  EXPECT_EQ(instantiate(e, {}, pool), e);
  // AC matching refuses patterns past its depth cap instead of overflowing.
  EXPECT_THROW(match_ac(e, e, {}, pool, 0, true), LimitExceeded);
}

// Regression: commutative matching used to try all n! orders without bound.
TEST_F(MatcherTest, CommutativeSearchIsCapped) {
  // g(w0) + ... + g(w10) + h(X) against g(S0) + ... + g(S10) + h(Y): every
  // g-operand fits every g-term, so only the last operand fails, after 11!
  // placements of the others.
  std::vector<ExprId> ps, es;
  for (int i = 0; i < 11; ++i) {
    ps.push_back(f("g", {pool.symbol("w" + std::to_string(i), Domain::Real)}));
    es.push_back(f("g", {pool.symbol("S" + std::to_string(i), Domain::Real)}));
  }
  ps.push_back(f("h", {X}));
  es.push_back(f("h", {pool.symbol("Y", Domain::Real)}));
  ExprId pattern = pool.add(ps);
  ASSERT_EQ(pool.node(pattern).as<AddNode>().terms.back(), ps.back());
  EXPECT_THROW(match_ac(pattern, pool.add(es), {}, pool, 0, true), LimitExceeded);
  // The same shape with a matching last operand succeeds at once.
  es.back() = f("h", {X});
  EXPECT_TRUE(match_ac(pattern, pool.add(es), {}, pool, 0, true));
}

TEST_F(MatcherTest, PatternRuleFiresOnlyOnChange) {
  PatternRule sin_u(f("sin", {u}), u);
  auto fired = sin_u.apply(f("sin", {X}), pool);
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->result, X);
  EXPECT_EQ(fired->steps[0].rule, "pattern_rule");
  EXPECT_FALSE(PatternRule(x, x).apply(X, pool));
  // x + 0 -> x fires only where the 0 sits at the pattern's stored position.
  ExprId zero = I(0);
  PatternRule add_zero(pool.add({x, zero}), x);
  EXPECT_EQ(add_zero.apply(pool.add({X, zero}), pool).has_value(), pool.add({X, zero}) == pool.intern(AddNode{{X, zero}}) &&
                                                                       (X < zero) == (x < zero));
  // An unbound replacement wildcard stays.
  auto g = PatternRule(f("h", {u}), pool.add({u, y})).apply(f("h", {X}), pool);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->result, pool.add({X, y}));
}

TEST_F(MatcherTest, IndexedEngineTriesTheHeadBucketFirst) {
  EXPECT_EQ(pattern_head_key(x, pool).kind, HeadKey::Kind::Any);
  EXPECT_EQ(pattern_head_key(X, pool), (HeadKey{HeadKey::Kind::Symbol, "X"}));
  EXPECT_EQ(pattern_head_key(pool.symbol("\xCE\xB1", Domain::Real), pool).kind, HeadKey::Kind::Symbol);
  EXPECT_EQ(pattern_head_key(pool.rational(BigInt(1), BigInt(2)), pool).kind, HeadKey::Kind::Any);
  EXPECT_EQ(expr_head_key(x, pool), (HeadKey{HeadKey::Kind::Symbol, "x"}));
  // R0 is a wildcard rule, R1 has head Add; at the root R1 fires first.
  ExprId R0_out = pool.symbol("R0", Domain::Real), R1_out = pool.symbol("R1", Domain::Real);
  std::vector<PatternRule> rules{PatternRule(x, R0_out), PatternRule(pool.add({x, y}), R1_out)};
  IndexedRuleSet set(rules, pool);
  EXPECT_EQ(set.index().candidates(pool.add({X, X}), pool), (std::vector<size_t>{1, 0}));
  SimplifyConfig once;
  once.max_iterations = 1;
  once.firing_limits = kUserRuleFiringLimits;
  DerivedResult r = simplify_indexed(pool.add({X, pool.symbol("Y", Domain::Real)}), pool, set, once);
  // Below the root the plain engine fires R0 on each symbol first; at the
  // root R1 fires on the rebuilt sum, then R0 on R1's result.
  std::vector<std::pair<ExprId, ExprId>> seen;
  for (const auto& s : r.log.steps()) seen.emplace_back(s.before, s.after);
  ExprId Y = pool.symbol("Y", Domain::Real);
  EXPECT_EQ(seen, (std::vector<std::pair<ExprId, ExprId>>{
                      {X, R0_out}, {Y, R0_out}, {pool.add({R0_out, R0_out}), R1_out}, {R1_out, R0_out}}));
  SimplifyConfig none;
  none.max_iterations = 0;
  EXPECT_TRUE(simplify_indexed(X, pool, set, none).log.empty());
}

}  // namespace
}  // namespace quorvane
