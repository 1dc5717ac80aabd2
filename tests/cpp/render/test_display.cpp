// The plain-text printer: one text per node kind, the float texts, malformed
// predicates, the depth and size behaviour of the explicit-stack walk, and the
// text order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/render/display.hpp"
#include "tests/cpp/support/kernel_test_util.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

using testing::contract_message;
using testing::kOutOfRange;

class PlainText : public test::ExprFixture {
 protected:
  ExprId a = pool.symbol("a", Domain::Real);
  ExprId b = pool.symbol("b", Domain::Real);
  ExprId c = pool.symbol("c", Domain::Real);
  ExprId p = pool.symbol("p", Domain::Real);
  ExprId q = pool.symbol("q", Domain::Real);
  ExprId r = pool.symbol("r", Domain::Real);
  ExprId d = pool.symbol("d", Domain::Real);
};

TEST_F(PlainText, EveryKindPrintsItsFixedForm) {
  struct Case {
    const char* what;
    std::function<ExprId()> build;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"symbol", [&] { return x; }, "x"},
      {"unicode symbol", [&] { return pool.pos_infinity(); }, "\xE2\x88\x9E"},
      {"integer", [&] { return pool.integer_i64(-5); }, "-5"},
      {"big integer", [&] { return pool.integer(*BigInt::from_string("-123456789012345678901234567890")); },
       "-123456789012345678901234567890"},
      {"rational", [&] { return pool.rational_i32(-3, 2); }, "-3/2"},
      {"rational with denominator 1", [&] { return pool.rational_i32(4, 2); }, "2"},
      {"add", [&] { return pool.add({x, y}); }, "(x + y)"},
      {"add of one term", [&] { return pool.add({x}); }, "(x)"},
      {"add of no terms", [&] { return pool.add({}); }, "0"},
      {"negative number inside a sum", [&] { return pool.add({x, pool.integer_i64(-3)}); }, "(x + -3)"},
      {"mul, factors as stored", [&] { return pool.intern(MulNode{{pool.integer_i64(2), x}}); }, "(2 * x)"},
      {"mul of one factor", [&] { return pool.mul({x}); }, "(x)"},
      {"mul of no factors", [&] { return pool.mul({}); }, "1"},
      {"pow", [&] { return pool.pow(x, pool.integer_i64(2)); }, "x^2"},
      {"pow of a sum", [&] { return pool.pow(pool.add({x, pool.integer_i64(1)}), pool.integer_i64(2)); },
       "(x + 1)^2"},
      {"pow of a pow", [&] { return pool.pow(pool.pow(a, b), c); }, "(a^b)^c"},
      {"pow in the exponent", [&] { return pool.pow(a, pool.pow(b, c)); }, "a^(b^c)"},
      {"rational exponent", [&] { return pool.pow(x, pool.rational_i32(1, 2)); }, "x^(1/2)"},
      {"negative rational exponent", [&] { return pool.pow(x, pool.rational_i32(-1, 3)); }, "x^(-1/3)"},
      {"negative integer exponent", [&] { return pool.pow(x, pool.integer_i64(-1)); }, "x^-1"},
      {"negative base", [&] { return pool.pow(pool.integer_i64(-3), pool.integer_i64(2)); }, "(-3)^2"},
      {"rational base", [&] { return pool.pow(pool.rational_i32(7, 4), pool.integer_i64(2)); }, "(7/4)^2"},
      {"negative float base", [&] { return pool.pow(pool.float_(-2.5, 53), x); }, "(-2.5000000000000000)^x"},
      {"quantifier base", [&] { return pool.pow(pool.forall(x, p), b); }, "(\xE2\x88\x80 x . p)^b"},
      {"func", [&] { return pool.func("f", {a, b}); }, "f(a, b)"},
      {"func without arguments", [&] { return pool.func("f", {}); }, "f()"},
      {"piecewise", [&] { return pool.piecewise({{p, a}, {q, b}}, d); }, "Piecewise((p, a), (q, b); default=d)"},
      {"piecewise without branches", [&] { return pool.piecewise({}, d); }, "Piecewise(; default=d)"},
      {"lt", [&] { return pool.lt(x, y); }, "(x < y)"},
      {"le", [&] { return pool.le(x, y); }, "(x \xE2\x89\xA4 y)"},
      {"gt", [&] { return pool.gt(x, y); }, "(x > y)"},
      {"ge", [&] { return pool.ge(x, y); }, "(x \xE2\x89\xA5 y)"},
      {"eq", [&] { return pool.pred_eq(x, y); }, "(x = y)"},
      {"ne", [&] { return pool.pred_ne(x, y); }, "(x \xE2\x89\xA0 y)"},
      {"relation extra arguments are not printed", [&] { return pool.predicate(PredicateKind::Lt, {x, y, a}); },
       "(x < y)"},
      {"and", [&] { return pool.pred_and({p, q}); }, "(p \xE2\x88\xA7 q)"},
      {"or of three", [&] { return pool.pred_or({p, q, r}); }, "(p \xE2\x88\xA8 q \xE2\x88\xA8 r)"},
      {"and of one", [&] { return pool.pred_and({p}); }, "(p)"},
      {"or of none", [&] { return pool.pred_or({}); }, "()"},
      {"not", [&] { return pool.pred_not(p); }, "\xC2\xAC(p)"},
      {"not extra arguments are not printed", [&] { return pool.predicate(PredicateKind::Not, {p, q}); },
       "\xC2\xAC(p)"},
      {"true", [&] { return pool.pred_true(); }, "True"},
      {"false", [&] { return pool.pred_false(); }, "False"},
      {"forall", [&] { return pool.forall(x, b); }, "\xE2\x88\x80 x . b"},
      {"exists", [&] { return pool.exists(x, b); }, "\xE2\x88\x83 x . b"},
      {"big o", [&] { return pool.big_o(x); }, "O(x)"},
      {"root sum", [&] { return pool.root_sum(p, pool.symbol("t", Domain::Real), b); }, "RootSum(p, t . b)"},
      {"nesting of several kinds",
       [&] {
         return pool.func("g", {pool.pred_not(pool.lt(pool.mul({x, y}), pool.big_o(pool.pow(x, a)))),
                                pool.piecewise({{pool.pred_true(), pool.add({x})}}, pool.exists(y, p))});
       },
       "g(\xC2\xAC(((x * y) < O(x^a))), Piecewise((True, (x)); default=\xE2\x88\x83 y . p))"},
  };
  for (const Case& tc : cases) EXPECT_EQ(text(tc.build()), tc.expected) << tc.what;
}

TEST_F(PlainText, FloatTexts) {
  struct Case {
    double value;
    uint32_t prec;
    const char* expected;
  };
  const Case cases[] = {
      {1.5, 53, "1.5000000000000000"},
      {1.5, 10, "1.5000"},
      {123.0, 53, "123.00000000000000"},
      {0.5, 53, "5.0000000000000000e-1"},
      {1e20, 53, "1.0000000000000000e20"},
      {1e16, 53, "10000000000000000"},
      {-2.25, 53, "-2.2500000000000000"},
      {-1e-5, 53, "-1.0000000000000001e-5"},
      {0.0, 53, "0"},
      {-0.0, 53, "-0"},
      {HUGE_VAL, 53, "inf"},
      {-HUGE_VAL, 53, "-inf"},
      {std::nan(""), 53, "NaN"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(text(pool.float_(tc.value, tc.prec)), tc.expected) << tc.value << " at " << tc.prec << " bits";
  }
}

TEST_F(PlainText, MalformedPredicatesFailWithTheMissingIndex) {
  struct Case {
    PredicateKind kind;
    std::vector<ExprId> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {PredicateKind::Lt, {}, "index out of bounds: the len is 0 but the index is 0"},
      {PredicateKind::Ne, {x}, "index out of bounds: the len is 1 but the index is 1"},
      {PredicateKind::Not, {}, "index out of bounds: the len is 0 but the index is 0"},
  };
  for (const Case& tc : cases) {
    // Buried inside a sum, so the failure must come out of the middle of a walk.
    ExprId bad = pool.add({x, pool.predicate(tc.kind, tc.args)});
    EXPECT_EQ(contract_message([&] { text(bad); }), tc.message);
  }
}

TEST_F(PlainText, UnknownIdFailsWithoutPrinting) {
  EXPECT_EQ(contract_message([&] { text(pool.len()); }), kOutOfRange);
  EXPECT_EQ(contract_message([&] { text(0xFFFFFFFFu); }), kOutOfRange);
}

TEST_F(PlainText, DisplayAppendsToTheSink) {
  std::string out = "e = ";
  ExprDisplay{pool, pool.add({x, y})}.fmt(out);
  EXPECT_EQ(out, "e = (x + y)");
  EXPECT_EQ((ExprDisplay{pool, x}.str()), "x");
}

// A sum built in a loop nests once per iteration; a recursive printer would
// overflow the native stack long before 10^5 levels.
TEST_F(PlainText, DeeplyNestedSumPrints) {
  constexpr int kDepth = 100000;
  ExprId acc = x;
  ExprId one = pool.integer_i64(1);
  for (int i = 0; i < kDepth; ++i) acc = pool.add({acc, one});
  const std::string s = text(acc);
  // Add sorts by id and 1 was interned before every sum, so each level reads
  // "(1 + inner)" around the innermost "(x + 1)".
  EXPECT_EQ(s.size(), 6 * size_t(kDepth) + 1);
  EXPECT_EQ(s.substr(0, 10), "(1 + (1 + ");
  EXPECT_EQ(s.find("(x + 1)"), 5 * size_t(kDepth - 1));
  EXPECT_EQ(std::count(s.begin(), s.end(), '('), kDepth);
  EXPECT_EQ(std::count(s.begin(), s.end(), ')'), kDepth);
}

TEST_F(PlainText, DeepPowerChainAndDeepNegationPrint) {
  constexpr int kDepth = 100000;
  ExprId e = x;
  ExprId n = p;
  for (int i = 0; i < kDepth; ++i) {
    e = pool.pow(e, y);
    n = pool.pred_not(n);
  }
  const std::string pow_text = text(e);
  // Every base but the innermost is a power, so in parentheses.
  EXPECT_EQ(pow_text.size(), 1 + 4 * size_t(kDepth) - 2);
  EXPECT_EQ(pow_text.substr(0, 3), "(((");
  EXPECT_EQ(pow_text.substr(pow_text.size() - 8), "^y)^y)^y");
  const std::string not_text = text(n);
  EXPECT_EQ(not_text.size(), 1 + size_t(kDepth) * (std::string("\xC2\xAC()").size()));
}

// e = e * e sixty times: sixty distinct nodes whose text would hold 2^60
// leaves. The printer must give up at its cap, not try to build the text.
TEST_F(PlainText, SharedSquaresStopAtTheTextCap) {
  ExprId e = x;
  const uint32_t before = pool.len();
  for (int i = 0; i < 60; ++i) e = pool.mul({e, e});
  EXPECT_EQ(pool.len(), before + 60);
  EXPECT_THROW(text(e), LimitExceeded);
  // The same walk under a small explicit cap stops just as surely.
  EXPECT_THROW(to_plain(pool, e, 1000), LimitExceeded);
}

// Shared sub-expressions are copied from their first printing; the copies
// must match what a full walk prints, in every context they appear in.
TEST_F(PlainText, SharedSubexpressionsPrintInFull) {
  ExprId e = pool.add({x, pool.symbol("a_rather_long_symbol_name", Domain::Real)});
  std::string expected = "(x + a_rather_long_symbol_name)";
  for (int i = 0; i < 8; ++i) {
    e = pool.mul({e, e});
    expected = "(" + expected + " * " + expected + ")";
  }
  EXPECT_EQ(text(e), expected);
  ExprId f = pool.func("f", {e, pool.pow(e, y), pool.pred_not(pool.lt(e, x))});
  EXPECT_EQ(text(f), "f(" + expected + ", " + expected + "^y, \xC2\xAC((" + expected + " < x)))");
  // Appending to a sink that already holds text keeps the copies aligned.
  std::string out = "prefix: ";
  write_plain(pool, f, out);
  EXPECT_EQ(out, "prefix: " + text(f));
}

TEST_F(PlainText, CapIsInclusiveOfTheExactLength) {
  ExprId e = pool.add({x, y});  // "(x + y)": 7 bytes
  EXPECT_EQ(to_plain(pool, e, 7), "(x + y)");
  EXPECT_THROW(to_plain(pool, e, 6), LimitExceeded);
  std::string out = "123";
  EXPECT_THROW(write_plain(pool, e, out, 9), LimitExceeded);
}

// A number too long for the room the cap leaves is cut at its leading digits
// without converting it whole; the capped text is still the full text's prefix
// wherever the cap falls. Near a power of ten the top bits cannot tell the
// digits apart, and none are written.
TEST_F(PlainText, CappedTextOfALongNumberIsThePrefixOfItsFullText) {
  const BigInt ten_to_600 = BigInt::pow(BigInt(10), 600);
  const std::vector<std::pair<ExprId, bool>> numbers = {
      {pool.integer(BigInt::pow(BigInt(3), 2000)), true},
      {pool.integer(-BigInt::pow(BigInt(7), 900)), true},
      {pool.rational(BigInt(7), BigInt::pow(BigInt(2), 3001)), true},
      {pool.func("sqrt", {pool.integer(BigInt::pow(BigInt(3), 1500) + BigInt(1))}), true},
      {pool.integer(ten_to_600), false},
      {pool.integer(ten_to_600 - BigInt(1)), false},
      {pool.integer(BigInt(1) - ten_to_600), false},
      {pool.func("sqrt", {pool.integer(BigInt::pow(BigInt(10), 900) + BigInt(1))}), false},
  };
  for (const auto& [e, shows_digits] : numbers) {
    const std::string full = text(e);
    for (size_t limit : {1, 2, 5, 40, 199, 200, 500, 951, 1500}) {
      if (full.size() <= limit) {
        EXPECT_EQ(to_plain(pool, e, limit), full);
        continue;
      }
      std::string out;
      EXPECT_THROW(write_plain(pool, e, out, limit), LimitExceeded);
      EXPECT_EQ(full.compare(0, out.size(), out), 0) << "limit " << limit << ": " << out;
      if (shows_digits && limit >= 40) {
        EXPECT_GE(out.size() + 8, limit) << full.substr(0, 20) << " limit " << limit << ": " << out;
      }
    }
  }
}

// The message text of a number of 10^7 digits names its first digits, read
// from its top bits.
TEST_F(PlainText, CappedTextOfAHugeNumberNamesItsLeadingDigits) {
  const ExprId e = pool.func("sqrt", {pool.integer(BigInt::pow(BigInt(2), 40'000'000) + BigInt(1))});
  const std::string capped = to_plain_capped(pool, e, 200);
  EXPECT_EQ(capped.rfind("sqrt(67074778596703200828", 0), 0u) << capped;
  EXPECT_LE(capped.size(), 203u);
}

TEST_F(PlainText, TextOrder) {
  ExprId x1 = pool.symbol("x1", Domain::Real);
  struct Case {
    ExprId lhs, rhs;
    bool less;
  };
  const Case cases[] = {
      {x, x1, true},   // a proper prefix sorts first
      {x1, x, false},  //
      {b, a, false},   //
      {a, b, true},    //
      {x, x, false},   // equal texts
      // Different nodes with equal texts: Rational 2/1 and Integer 2.
      {pool.rational_i32(2, 1), pool.integer_i64(2), false},
      {pool.integer_i64(2), pool.rational_i32(2, 1), false},
      // Bytes compare unsigned: a UTF-8 lead byte sorts after ASCII.
      {pool.symbol("z", Domain::Real), pool.pos_infinity(), true},
      {pool.pos_infinity(), pool.symbol("z", Domain::Real), false},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(expr_text_less(pool, tc.lhs, tc.rhs), tc.less) << text(tc.lhs) << " vs " << text(tc.rhs);
  }
}

// Sorting by expr_text_less must agree with sorting the texts themselves.
TEST_F(PlainText, TextOrderAgreesWithSortedTexts) {
  std::mt19937 rng(12345);
  std::vector<ExprId> ids;
  for (int i = 0; i < 200; ++i) {
    int k = int(rng() % 4);
    ExprId leaf = pool.integer_i64(int64_t(rng() % 50) - 25);
    if (k == 0) ids.push_back(leaf);
    if (k == 1) ids.push_back(pool.add({x, leaf}));
    if (k == 2) ids.push_back(pool.pow(leaf, y));
    if (k == 3) ids.push_back(pool.symbol("s" + std::to_string(rng() % 30), Domain::Real));
  }
  std::vector<ExprId> sorted = ids;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](ExprId l, ExprId r) { return expr_text_less(pool, l, r); });
  for (size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_LE(text(sorted[i - 1]), text(sorted[i])) << "seed 12345, position " << i;
  }
}

TEST(PlainTextNames, DomainKindAndIdTexts) {
  const std::pair<Domain, const char*> domains[] = {
      {Domain::Real, "Real"},         {Domain::Complex, "Complex"},         {Domain::Integer, "Integer"},
      {Domain::Positive, "Positive"}, {Domain::NonNegative, "NonNegative"}, {Domain::NonZero, "NonZero"},
  };
  for (auto [d, name] : domains) EXPECT_STREQ(domain_name(d), name);
  const char* symbols[] = {"<", "\xE2\x89\xA4", ">", "\xE2\x89\xA5", "=", "\xE2\x89\xA0",
                           "\xE2\x88\xA7", "\xE2\x88\xA8", "\xC2\xAC", "True", "False"};
  for (int k = 0; k < kPredicateKindCount; ++k) {
    EXPECT_STREQ(predicate_kind_symbol(static_cast<PredicateKind>(k)), symbols[k]) << k;
  }
  EXPECT_EQ(expr_id_text(7), "ExprId(7)");
  EXPECT_EQ(expr_id_text(4294967295u), "ExprId(4294967295)");
}

}  // namespace
}  // namespace quorvane
