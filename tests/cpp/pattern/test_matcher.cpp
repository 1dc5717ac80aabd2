// Pattern matching: the wildcard convention, structural and AC matching,
// instantiation, match_pattern over shared DAGs, the caps, user rules and the
// head-indexed engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/base/contract.hpp"
#include "core/pattern/matcher.hpp"
#include "core/simplify/indexed_engine.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class MatcherTest : public test::ExprFixture {
 protected:
  ExprId u = pool.symbol("u", Domain::Real);
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId c = pool.symbol("c", Domain::Real);
  ExprId X = pool.symbol("X", Domain::Real);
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
  EXPECT_FALSE(pattern_match(n(2), pool.float_(2.0, 53), {}, pool));
  EXPECT_FALSE(pattern_match(n(2), pool.rational(BigInt(4), BigInt(2)), {}, pool) &&
               pool.kind(pool.rational(BigInt(4), BigInt(2))) != NodeKind::Integer);
}

TEST_F(MatcherTest, InstantiateReplacesBoundWildcardsOnly) {
  Bindings bnd{{"x", pool.add({X, n(1)})}};
  ExprId rhs = pool.mul({x, fn("sin", {y})});
  EXPECT_EQ(instantiate(rhs, bnd, pool), pool.mul({pool.add({X, n(1)}), fn("sin", {y})}));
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
  ExprId p = pool.intern(AddNode{{fn("f", {x}), x}});  // interned unsorted: x last
  EXPECT_FALSE(match_ac(p, pool.add({fn("f", {A}), A, B}), {}, pool, 0, true));
  // Non-commutative factors match up to order too.
  ExprId P = pool.symbol("P", Domain::Real, false), Q = pool.symbol("Q", Domain::Real, false);
  EXPECT_TRUE(match_ac(pool.mul({P, Q}), pool.mul({Q, P}), {}, pool, 0, false));
}

TEST_F(MatcherTest, MatchPatternInPreOrder) {
  ExprId e = pool.add({x, n(1)});
  auto all = match_pattern(x, e, pool, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].at("x"), e);
  EXPECT_EQ(all[1].at("x"), pool.node(e).as<AddNode>().terms[0]);
  EXPECT_EQ(all[2].at("x"), pool.node(e).as<AddNode>().terms[1]);
  auto literal = match_pattern(x, e, pool, false);
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_TRUE(literal[0].empty());
  // Root and argument both match; the root comes first.
  ExprId s = fn("sin", {fn("sin", {X})});
  auto two = match_pattern(fn("sin", {u}), s, pool, true);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].at("u"), fn("sin", {X}));
  EXPECT_EQ(two[1].at("u"), X);
  EXPECT_TRUE(match_pattern(fn("cos", {u}), s, pool, true).empty());
}

// Regression: the walk used to visit the tree, 2^60 nodes for this DAG.
TEST_F(MatcherTest, SharedDagIsWalkedByDistinctNodes) {
  ExprId e = X;
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  EXPECT_TRUE(match_pattern(fn("sin", {u}), e, pool, true).empty());
  auto hits = match_pattern(X, e, pool, false);
  EXPECT_EQ(hits.size(), kMaxPatternMatches);  // 2^60 occurrences, capped
}

TEST_F(MatcherTest, DeepExpressionAndDeepPattern) {
  ExprId e = X;
  for (int i = 0; i < 100000; ++i) e = pool.add({e, n(1)});
  EXPECT_EQ(match_pattern(fn("sin", {u}), e, pool, true).size(), 0u);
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
    ps.push_back(fn("g", {pool.symbol("w" + std::to_string(i), Domain::Real)}));
    es.push_back(fn("g", {pool.symbol("S" + std::to_string(i), Domain::Real)}));
  }
  ps.push_back(fn("h", {X}));
  es.push_back(fn("h", {pool.symbol("Y", Domain::Real)}));
  ExprId pattern = pool.add(ps);
  ASSERT_EQ(pool.node(pattern).as<AddNode>().terms.back(), ps.back());
  EXPECT_THROW(match_ac(pattern, pool.add(es), {}, pool, 0, true), LimitExceeded);
  // The same shape with a matching last operand succeeds at once.
  es.back() = fn("h", {X});
  EXPECT_TRUE(match_ac(pattern, pool.add(es), {}, pool, 0, true));
}

// Regression: a literal operand missing from the expression used to send the
// search through every placement of the wildcards until the attempt cap, a
// ValueError from Python, where the answer "no match" is cheap.
TEST_F(MatcherTest, MissingLiteralOperandFailsWithoutSearching) {
  // Made in this order, the sum keeps A second to last (terms sort by id): the
  // search places ten wildcards before it reaches A, and the last operand is
  // a wildcard that can take a rest.
  std::vector<ExprId> wild, literals;
  for (int i = 0; i < 10; ++i) wild.push_back(pool.symbol(std::string(1, char('a' + i)) + "w", Domain::Real));
  ExprId A = pool.symbol("A", Domain::Real);
  wild.push_back(pool.symbol("kw", Domain::Real));
  for (int i = 0; i < 20; ++i) literals.push_back(pool.symbol("S" + std::to_string(i), Domain::Real));
  std::vector<ExprId> ps = wild;
  ps.push_back(A);
  ExprId pattern = pool.add(ps);
  ASSERT_EQ(pool.node(pattern).as<AddNode>().terms[10], A);
  // Twelve operands each side, and a longer expression for the rest wildcard.
  ExprId twelve = pool.add(std::vector<ExprId>(literals.begin(), literals.begin() + 12));
  ExprId twenty = pool.add(literals);
  EXPECT_FALSE(match_ac(pattern, twelve, {}, pool, 0, true));
  EXPECT_FALSE(match_ac(pattern, twenty, {}, pool, 0, true));
  EXPECT_TRUE(match_pattern(pattern, pool.mul({twenty, twelve}), pool, true).empty());
  // With A present the first assignment is found at once, wherever A stands,
  // and the wildcards leave A to the literal.
  std::vector<ExprId> with_a(literals.begin(), literals.begin() + 11);
  with_a.push_back(A);
  auto m = match_ac(pattern, pool.add(with_a), {}, pool, 0, true);
  ASSERT_TRUE(m);
  for (ExprId w : wild) EXPECT_NE(m->at(pool.node(w).as<SymbolNode>().name), A);
  literals.push_back(A);
  auto r = match_ac(pattern, pool.add(literals), {}, pool, 0, true);
  ASSERT_TRUE(r);
  // The last wildcard in id order takes the rest: 21 − 11 operands.
  EXPECT_EQ(pool.node(r->at("kw")).as<AddNode>().terms.size(), 10u);
  // A literal operand wanted twice needs two such operands: counts decide.
  ExprId two_a = pool.add({x, A, A, y});
  EXPECT_FALSE(match_ac(two_a, pool.add({X, A, literals[0], literals[1]}), {}, pool, 0, true));
  EXPECT_TRUE(match_ac(two_a, pool.add({X, A, A, literals[1]}), {}, pool, 0, true));
}

// The search with its pruning against the matcher as the rules state it,
// without any: every order of the operands in lexicographic order, or every
// ordered choice of n - 1 operands with the rest for the last wildcard. Both
// must give the same first answer, bindings included.
class ReferenceMatcher {
 public:
  ReferenceMatcher(ExprPool& pool, bool wildcards) : pool_(pool), wildcards_(wildcards) {}

  std::optional<Bindings> match(ExprId p, ExprId e, Bindings b, size_t depth) {
    const ExprNode& pn = pool_.node(p);
    const ExprNode& en = pool_.node(e);
    switch (pn.kind()) {
      case NodeKind::Symbol: {
        const std::string& name = pn.as<SymbolNode>().name;
        if (is_wildcard_symbol(pool_, p, wildcards_)) {
          auto [it, fresh] = b.try_emplace(name, e);
          return fresh || it->second == e ? std::optional<Bindings>(std::move(b)) : std::nullopt;
        }
        return en.kind() == NodeKind::Symbol && en.as<SymbolNode>().name == name ? std::optional(b) : std::nullopt;
      }
      case NodeKind::Integer:
        return en.kind() == NodeKind::Integer && en.as<IntegerNode>().value == pn.as<IntegerNode>().value
                   ? std::optional(b)
                   : std::nullopt;
      case NodeKind::Add:
      case NodeKind::Mul: {
        if (en.kind() != pn.kind()) return std::nullopt;
        const auto& ps = pn.kind() == NodeKind::Add ? pn.as<AddNode>().terms : pn.as<MulNode>().factors;
        const auto& es = en.kind() == NodeKind::Add ? en.as<AddNode>().terms : en.as<MulNode>().factors;
        if (depth <= 5) return operands(pn.kind(), ps, es, std::move(b), depth);
        return pairwise(ps, es, std::move(b), depth);
      }
      case NodeKind::Pow:
        if (en.kind() != NodeKind::Pow) return std::nullopt;
        return pairwise({pn.as<PowNode>().base, pn.as<PowNode>().exponent},
                        {en.as<PowNode>().base, en.as<PowNode>().exponent}, std::move(b), depth);
      case NodeKind::Func:
        if (en.kind() != NodeKind::Func || en.as<FuncNode>().name != pn.as<FuncNode>().name) return std::nullopt;
        return pairwise(pn.as<FuncNode>().args, en.as<FuncNode>().args, std::move(b), depth);
      default: return p == e ? std::optional(b) : std::nullopt;
    }
  }

 private:
  std::optional<Bindings> pairwise(const std::vector<ExprId>& ps, const std::vector<ExprId>& es, Bindings b,
                                   size_t depth) {
    if (ps.size() != es.size()) return std::nullopt;
    for (size_t i = 0; i < ps.size(); ++i) {
      auto r = match(ps[i], es[i], std::move(b), depth + 1);
      if (!r) return std::nullopt;
      b = std::move(*r);
    }
    return b;
  }

  std::optional<Bindings> operands(NodeKind kind, const std::vector<ExprId>& ps, const std::vector<ExprId>& es,
                                   const Bindings& b, size_t depth) {
    const size_t n = ps.size(), m = es.size();
    if (n == 0) return m == 0 ? std::optional(b) : std::nullopt;
    if (m == 0 || n > m) return std::nullopt;
    if (n == m) {
      std::vector<size_t> order(n);
      for (size_t i = 0; i < n; ++i) order[i] = i;
      do {
        std::vector<ExprId> permuted;
        for (size_t i : order) permuted.push_back(es[i]);
        if (auto r = pairwise(ps, permuted, b, depth)) return r;
      } while (std::next_permutation(order.begin(), order.end()));
      return std::nullopt;
    }
    if (!is_wildcard_symbol(pool_, ps[n - 1], wildcards_)) return std::nullopt;
    std::vector<bool> used(m, false);
    return choose(kind, ps, es, 0, used, b, depth);
  }

  std::optional<Bindings> choose(NodeKind kind, const std::vector<ExprId>& ps, const std::vector<ExprId>& es,
                                 size_t k, std::vector<bool>& used, const Bindings& b, size_t depth) {
    if (k == ps.size() - 1) {
      std::vector<ExprId> left;
      for (size_t j = 0; j < es.size(); ++j) {
        if (!used[j]) left.push_back(es[j]);
      }
      ExprId node = kind == NodeKind::Add ? pool_.add(std::move(left)) : pool_.mul(std::move(left));
      return match(ps[k], node, b, depth + 1);  // the wildcard binds or refuses
    }
    for (size_t j = 0; j < es.size(); ++j) {
      if (used[j]) continue;
      auto r = match(ps[k], es[j], b, depth + 1);
      if (!r) continue;
      used[j] = true;
      auto done = choose(kind, ps, es, k + 1, used, *r, depth);
      used[j] = false;
      if (done) return done;
    }
    return std::nullopt;
  }

  ExprPool& pool_;
  bool wildcards_;
};

TEST_F(MatcherTest, PrunedSearchFindsTheReferenceAnswer) {
  std::mt19937_64 rng(17);
  const ExprId wilds[] = {x, y, u, a};
  const ExprId lits[] = {X, pool.symbol("Y", Domain::Real), pool.symbol("Z", Domain::Real), n(2), n(3)};
  auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
  // An operand: a wildcard, a literal, a Func or a small product of either.
  auto operand = [&](bool pattern) -> ExprId {
    auto leaf = [&] { return pattern && rng() % 2 ? pick(wilds) : pick(lits); };
    switch (rng() % 5) {
      case 0: return fn(rng() % 2 ? "f" : "g", {leaf()});
      case 1: return pool.mul({leaf(), leaf()});
      default: return leaf();
    }
  };
  size_t matched = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const bool sum = rng() % 3 != 0;
    std::vector<ExprId> ps, es;
    for (size_t i = 0, n = 1 + rng() % 5; i < n; ++i) ps.push_back(operand(true));
    // Mostly an instance of the pattern, so that matches are common, then
    // spoiled or lengthened now and then; otherwise random operands.
    if (rng() % 4 != 0) {
      Bindings instance;
      for (ExprId w : wilds) instance[pool.node(w).as<SymbolNode>().name] = operand(false);
      for (ExprId q : ps) es.push_back(instantiate(q, instance, pool));
      if (rng() % 3 == 0) es[rng() % es.size()] = operand(false);
      for (size_t extra = rng() % 3; extra > 0; --extra) es.push_back(operand(false));
    } else {
      for (size_t i = 0, m = 1 + rng() % 6; i < m; ++i) es.push_back(operand(false));
    }
    const ExprId p = sum ? pool.add(ps) : pool.mul(ps);
    const ExprId e = sum ? pool.add(es) : pool.mul(es);
    const bool wildcards = rng() % 5 != 0;
    ReferenceMatcher reference(pool, wildcards);
    auto want = reference.match(p, e, {}, 0);
    auto got = match_ac(p, e, {}, pool, 0, wildcards);
    ASSERT_EQ(got.has_value(), want.has_value()) << "seed 17, trial " << trial;
    if (got) {
      EXPECT_EQ(*got, *want) << "seed 17, trial " << trial;
    }
    matched += got.has_value();
  }
  EXPECT_GT(matched, 400u);  // the cases exercise both outcomes
  EXPECT_LT(matched, 2500u);
}

TEST_F(MatcherTest, PatternRuleFiresOnlyOnChange) {
  PatternRule sin_u(fn("sin", {u}), u);
  auto fired = sin_u.apply(fn("sin", {X}), pool);
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->result, X);
  EXPECT_EQ(fired->steps[0].rule, "pattern_rule");
  EXPECT_FALSE(PatternRule(x, x).apply(X, pool));
  // x + 0 -> x fires only where the 0 sits at the pattern's stored position.
  ExprId zero = n(0);
  PatternRule add_zero(pool.add({x, zero}), x);
  EXPECT_EQ(add_zero.apply(pool.add({X, zero}), pool).has_value(), pool.add({X, zero}) == pool.intern(AddNode{{X, zero}}) &&
                                                                       (X < zero) == (x < zero));
  // An unbound replacement wildcard stays.
  auto g = PatternRule(fn("h", {u}), pool.add({u, y})).apply(fn("h", {X}), pool);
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
