/*
 * Checks the Unicode text that to_unicode produces for expressions and predicates, mostly through
 * tables of a node and its expected string that expect_renders runs through uni. The helpers for
 * fraction glyphs, superscripts and Greek names are also tested directly, including the inputs
 * they have no glyph for. The remaining tests cover failure and scale: nodes without the argument
 * their notation needs, very deep nesting, and shared subexpressions whose text would outgrow the
 * length cap.
 */
#include "core/render/unicode.hpp"

#include "core/base/contract.hpp"
#include "tests/cpp/support/render_fixture.hpp"

namespace quorvane::testing {
namespace {

using Unicode = RenderFixture;

// Fixes the call to two parameters for expect_renders; to_unicode also takes a length cap, used in
// the last test.
std::string uni(const ExprPool& pool, ExprId id) { return to_unicode(pool, id); }

// A negative term after the first is printed as a subtraction. Fractions without a glyph use a
// slash, and a denominator of 1 is kept when the node is interned that way.
TEST_F(Unicode, NumbersFractionsAndSums) {
  RenderTable t = {
      {add({x, mul({n(-2), y})}), "x - 2·y"},
      {add({x, q(-1, 2)}), "x - ½"},
      {add({x, q(3, 7)}), "x + 3/7"},
      {q(1, 2), "½"},
      {q(-3, 4), "-¾"},
      {q(10, 3), "10/3"},
      {pool.intern(RationalNode{BigRat(BigInt(2), BigInt(1))}), "2/1"},
      {pool.rational(*BigInt::from_string("100000000000000000000"), BigInt(3)), "100000000000000000000/3"},
      {mul({big("1000000000000000000000000000000"), x}), "1000000000000000000000000000000·x"},
      {add({neg(x), n(-5)}), "-x - 5"},
      {add({}), "0"},
  };
  expect_renders(pool, t, uni);
}

// Small integer exponents become superscripts, and 1/n becomes a root sign, with an index when n
// is 7. Other exponents go into ^( ), as does 10^20, which does not fit in 64 bits. An exponent of
// 1 is dropped but 0 is shown.
TEST_F(Unicode, PowersSuperscriptsAndRoots) {
  RenderTable t = {
      {pw(x, n(2)), "x²"},
      {pw(x, n(-1)), "x⁻¹"},
      {pw(x, n(1)), "x"},
      {pw(x, n(0)), "x⁰"},
      {pw(x, n(10)), "x¹⁰"},
      {pw(x, n(-23)), "x⁻²³"},
      {pw(x, q(1, 2)), "√x"},
      {pw(x, q(1, 3)), "∛x"},
      {pw(x, q(1, 4)), "∜x"},
      {pw(x, q(1, 7)), "⁷√x"},
      {pw(add({x, n(1)}), q(1, 2)), "√(x + 1)"},
      {pw(x, q(2, 3)), "x^(⅔)"},
      {pw(x, sym("n")), "x^(n)"},
      {pw(x, add({y, n(1)})), "x^(y + 1)"},
      {pw(add({x, n(1)}), n(2)), "(x + 1)²"},
      {pw(pw(x, n(2)), n(3)), "(x²)³"},
      {pw(mul({x, y}), n(2)), "(x·y)²"},
      {pw(x, big("100000000000000000000")), "x^(100000000000000000000)"},
  };
  expect_renders(pool, t, uni);
}

// Factors with a negative integer exponent move below the slash with the sign flipped, and the
// exponent stays visible even when it is 1, so y^-1 gives y¹. Two such factors put parentheses
// around both sides. Numeric factors are not reduced: 2 times 1/4 prints as 2/4.
TEST_F(Unicode, ProductsWithDenominators) {
  RenderTable t = {
      {mul({n(2), x}), "2·x"},
      {mul({x, y}), "x·y"},
      {mul({q(1, 2), x}), "½·x"},
      {mul({x, pw(y, n(-1))}), "x/y¹"},
      {mul({x, pw(y, n(-2))}), "x/y²"},
      {mul({pw(y, n(-1))}), "1/y¹"},
      {mul({x, pw(y, n(-1)), pw(z, n(-1))}), "(x)/(y¹·z¹)"},
      {mul({n(3), x, pw(add({y, n(1)}), n(-2))}), "3·x/(y + 1)²"},
      {mul({add({x, n(1)}), pw(y, n(-1))}), "(x + 1)/y¹"},
      {neg(x), "-x"},
      {mul({n(-1), q(1, 2), x}), "-½·x"},
      {mul({n(2), q(1, 4)}), "2/4"},
      {mul({}), "1"},
  };
  expect_renders(pool, t, uni);
}

// An exp argument is raised when its printed form consists of digits and a sign, so an empty sum,
// printed as 0, gives e⁰. Greek letters replace whole names only: theta2 stays as it is.
TEST_F(Unicode, FunctionsSymbolsPredicates) {
  ExprId p = sym("p");
  ExprId t_ = sym("t");
  RenderTable t = {
      {fn("exp", {n(2)}), "e²"},
      {fn("exp", {n(-1)}), "e⁻¹"},
      {fn("exp", {neg(n(2))}), "e⁻²"},
      {fn("exp", {add({})}), "e⁰"},
      {fn("exp", {x}), "e^(x)"},
      {fn("exp", {fn("sin", {x})}), "e^(sin(x))"},
      {fn("exp", {fn("exp", {n(3)})}), "e^(e³)"},
      {fn("exp", {add({n(12), x})}), "e^(12 + x)"},
      {fn("sqrt", {x}), "√x"},
      {fn("sqrt", {add({x, n(1)})}), "√(x + 1)"},
      {fn("log", {x}), "ln(x)"},
      {fn("gamma", {x}), "Γ(x)"},
      {fn("asin", {x}), "arcsin(x)"},
      {fn("abs", {x}), "|x|"},
      {fn("floor", {x}), "⌊x⌋"},
      {fn("ceil", {x}), "⌈x⌉"},
      {fn("sin", {fn("cos", {x})}), "sin(cos(x))"},
      {fn("EllipticK", {sym("m")}), "EllipticK(m)"},
      {fn("f", {}), "f()"},
      {fn("g", {x, y}), "g(x, y)"},
      {sym("alpha"), "α"},
      {sym("Omega"), "Ω"},
      {sym("omega"), "ω"},
      {sym("lamda"), "λ"},
      {sym("oo"), "∞"},
      {sym("x_1"), "x_1"},
      {sym("theta2"), "theta2"},
      {pool.forall(x, p), "∀x.p"},
      {pool.exists(x, p), "∃x.p"},
      {pool.big_o(x), "O(x)"},
      {pool.root_sum(p, t_, sym("b")), "∑_{t:p=0} b"},
      {pool.lt(x, y), "x < y"},
      {pool.le(x, y), "x ≤ y"},
      {pool.ge(x, y), "x ≥ y"},
      {pool.pred_ne(x, y), "x ≠ y"},
      {pool.pred_and({p, pool.pred_or({x, y})}), "p ∧ x ∨ y"},
      {pool.pred_not(p), "¬p"},
      {pool.pred_true(), "⊤"},
      {pool.pred_false(), "⊥"},
      {pool.piecewise({{pool.gt(x, n(0)), n(1)}}, n(0)), "{ 1  if x > 0\n  0  otherwise"},
      {pool.piecewise({}, x), "{ x  otherwise"},
  };
  expect_renders(pool, t, uni);
}

TEST(UnicodeHelpers, FractionsAndSuperscripts) {
  const std::vector<std::tuple<int, int, std::string>> fractions = {
      {1, 2, "½"}, {1, 3, "⅓"}, {2, 3, "⅔"}, {1, 4, "¼"}, {3, 4, "¾"}, {1, 5, "⅕"}, {2, 5, "⅖"},
      {3, 5, "⅗"}, {4, 5, "⅘"}, {1, 6, "⅙"}, {5, 6, "⅚"}, {1, 7, "⅐"}, {1, 8, "⅛"}, {3, 8, "⅜"},
      {5, 8, "⅝"}, {7, 8, "⅞"}, {1, 9, "⅑"}, {1, 10, "⅒"}, {2, 4, "2/4"}, {0, 3, "0/3"}, {2, 1, "2/1"},
      {3, 10, "3/10"},
  };
  for (const auto& [n, d, text] : fractions) EXPECT_EQ(unicode_fraction(BigInt(n), BigInt(d)), text) << n << "/" << d;
  EXPECT_EQ(to_superscript("+0123456789-"), "⁺⁰¹²³⁴⁵⁶⁷⁸⁹⁻");
  EXPECT_EQ(to_superscript(""), "");
  // Conversion is all or nothing: one character without a superscript form rejects the whole
  // string.
  EXPECT_EQ(to_superscript("1a"), std::nullopt);
  EXPECT_EQ(to_superscript("1.5"), std::nullopt);
  EXPECT_EQ(unicode_greek("Lamda"), std::nullopt);
  EXPECT_EQ(unicode_greek("upsilon"), "υ");
  EXPECT_EQ(unicode_greek("Tau"), "Τ");
}

TEST_F(Unicode, MissingArgumentsAreContractViolations) {
  for (ExprId id : {pool.predicate(PredicateKind::Not, {}), fn("abs", {}), fn("exp", {}), fn("floor", {}),
                    fn("ceil", {}), fn("sqrt", {})}) {
    // A try block is used because the message is checked as well as the type. ADD_FAILURE does not
    // throw, so the loop goes on to the next node.
    try {
      to_unicode(pool, id);
      ADD_FAILURE() << "no failure for " << to_plain(pool, id);
    } catch (const ContractViolation& e) {
      EXPECT_EQ(std::string(e.what()), "index out of bounds: the len is 0 but the index is 0");
    }
  }
  // Other functions print their general form with any number of arguments.
  EXPECT_EQ(to_unicode(pool, fn("EllipticF", {})), "EllipticF()");
}

TEST_F(Unicode, DeepNestingAndTheTextCap) {
  // Deep enough that a printer recursing once per level would risk exhausting the call stack.
  constexpr int kDepth = 100000;
  ExprId sum = x;
  ExprId tower = n(7);
  for (int i = 0; i < kDepth; ++i) {
    sum = pool.add({sum, y});
    tower = fn("exp", {add({tower})});  // each level's argument is one superscript candidate
  }
  // One byte for x, then four for each " + y".
  EXPECT_EQ(to_unicode(pool, sum).size(), 1 + 4 * size_t(kDepth));
  const std::string t = to_unicode(pool, tower);
  std::string expected;
  // Only the innermost exponent can be raised. At depth 3 the text would be e^(e^(e⁷)), with two
  // opening groups and two closing parentheses.
  for (int i = 1; i < kDepth; ++i) expected += "e^(";
  expected += "e⁷" + std::string(kDepth - 1, ')');
  EXPECT_EQ(t, expected);

  ExprId e = add({x, n(1)});
  // Each round uses the same node twice, so 60 products stand for 2^60 copies of x + 1. The cap
  // has to stop the output while it is being written.
  for (int i = 0; i < 60; ++i) e = mul({e, e});
  EXPECT_THROW(to_unicode(pool, e, size_t(1) << 20), LimitExceeded);
}

}  // namespace
}  // namespace quorvane::testing
