/*
 * Checks the text parser against the expression pool: text goes through the fixture's symbol table
 * into the pool, and the id that comes back is compared with one built directly by pool calls.
 * This works because the pool gives equal expressions the same id. Refusals are checked by error
 * code, message and byte span, and a random round trip through the plain printer ties parsing to
 * printing.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/parse/parser.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

class Parser : public test::ExprFixture {
 protected:
  // Must stay declared before a, b and c: members initialise in declaration order, and bind writes
  // into this table.
  SymbolTable table{{"x", x}, {"y", y}};
  ExprId a = bind("a"), b = bind("b"), c = bind("c");
  ExprId bind(const char* name) { return table[name] = pool.symbol(name, Domain::Real); }
  ExprId parse(const std::string& s) { return parse_expr(s, pool, table); }
};

// Unary minus binds looser than a power but tighter than a product: -2^2 is -(2^2), while -a*b is
// (-a)*b. Powers group to the right, differences to the left. Argument counts are not checked, so
// sin(x, y) and gamma() parse. A point or exponent makes a float, and one beyond the double range
// becomes infinity or 0.
TEST_F(Parser, BuildsTheDocumentedTrees) {
  struct Case {
    const char* text;
    ExprId want;
  } cases[] = {
      {"x + 1", pool.add({x, n(1)})},
      {"1 + 2", pool.add({n(1), n(2)})},
      {"-3", neg(n(3))},
      {"a - b", pool.add({a, neg(b)})},
      {"a / b", pool.mul({a, pool.pow(b, n(-1))})},
      {"a^b^c", pool.pow(a, pool.pow(b, c))},
      {"a**b", pool.pow(a, b)},
      {"a-b-c", pool.add({pool.add({a, neg(b)}), neg(c)})},
      {"-2^2", neg(pool.pow(n(2), n(2)))},
      {"-a*b", pool.mul({neg(a), b})},
      {"2^-3", pool.pow(n(2), neg(n(3)))},
      {"+x", x},
      {"(x)", x},
      {"2 * (x + y)", pool.mul({n(2), pool.add({x, y})})},
      {"sin(x, y)", pool.func("sin", {x, y})},
      {"gamma()", pool.func("gamma", {})},
      {"EllipticPi(a, b, c)", pool.func("EllipticPi", {a, b, c})},
      {"9223372036854775807", n(INT64_MAX)},
      {"25", n(25)},
      {"2.5", flt(2.5)},
      {".5", flt(0.5)},
      {"1e3", flt(1000.0)},
      {"1E+3", flt(1000.0)},
      {"5.", flt(5.0)},
      {"1e400", flt(INFINITY)},
      {"1e-400", flt(0.0)},
      {" \t\r\nx\n", x},
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(parse(cs.text), cs.want) << cs.text << " gave " << to_plain(pool, parse(cs.text));
  }
}

// A table entry wins over the name itself, so k yields the integer 99. An unknown name becomes a
// Real symbol and is written back into the table.
TEST_F(Parser, ResolvesNamesThroughTheTable) {
  const ExprId other = pool.integer_i64(99);
  table["k"] = other;  // any id may stand behind a name
  EXPECT_EQ(parse("k + 1"), pool.add({other, n(1)}));
  ASSERT_EQ(table.count("fresh"), 0u);
  const ExprId fresh = parse("fresh");
  EXPECT_EQ(table.at("fresh"), fresh);
  EXPECT_EQ(fresh, pool.symbol("fresh", Domain::Real));
}

// Spans are half-open byte offsets. An unexpected token is marked by its first byte only: 2.5 in
// "x 2.5" gives 2 to 3, and the end of "1 +" gives 3 to 4, one past the text. Unknown functions
// and bad numbers are marked whole. Nesting stops at 1000 levels, for parentheses and unary
// minuses alike, so the character at offset 1000 is blamed.
TEST_F(Parser, RefusesMalformedText) {
  struct Case {
    std::string text;
    const char* code;
    const char* message;
    size_t start, end;
  } cases[] = {
      {"", "E-PARSE-002", "empty expression", 0, 0},
      {"   ", "E-PARSE-002", "empty expression", 0, 0},
      {"1 +", "E-PARSE-002", "unexpected token Eof", 3, 4},
      {"2x", "E-PARSE-002", "unexpected token Ident(\"x\")", 1, 2},
      {"x 2.5", "E-PARSE-002", "unexpected token Num(\"2.5\")", 2, 3},
      {"*x", "E-PARSE-002", "unexpected token Star", 0, 1},
      {"x)", "E-PARSE-002", "unexpected token RParen", 1, 2},
      {"f(x)", "E-PARSE-003", "unknown function 'f'", 0, 1},
      {"Sin(x)", "E-PARSE-003", "unknown function 'Sin'", 0, 3},
      {"min(x, y)", "E-PARSE-003", "unknown function 'min'", 0, 3},  // built-ins the parser does not name
      {"1 + max(x, y)", "E-PARSE-003", "unknown function 'max'", 4, 7},
      {"()", "E-PARSE-002", "empty parentheses", 0, 1},
      {"(a + b", "E-PARSE-002", "expected RParen but reached end of input", 6, 6},
      {"(a b)", "E-PARSE-002", "expected RParen", 3, 4},
      {"sin(a b)", "E-PARSE-002", "expected RParen", 6, 7},
      {"9223372036854775808", "E-PARSE-001", "integer literal out of range: 9223372036854775808", 0, 19},
      {"a # b", "E-PARSE-001", "unexpected character '#'", 2, 3},
      {"x.", "E-PARSE-001", "unexpected character '.'", 1, 2},
      {"x\x01", "E-PARSE-001", "unexpected character '\\u{1}'", 1, 2},
      {"x\ty\v", "E-PARSE-001", "unexpected character '\\u{b}'", 3, 4},
      {"\xC3\xA9", "E-PARSE-001", "unexpected character '\xC3\x83'", 0, 1},
      {"2e", "E-PARSE-001", "invalid number literal: 2e", 0, 2},
      {"1 + 1.5e+", "E-PARSE-001", "invalid number literal: 1.5e+", 4, 9},
      {std::string(2000, '(') + "x" + std::string(2000, ')'), "E-PARSE-002", "expression nested too deeply", 1000,
       1001},
      {std::string(5000, '-') + "x", "E-PARSE-002", "expression nested too deeply", 1000, 1001},
  };
  for (const auto& cs : cases) {
    // Keeps failure messages short for the inputs of thousands of characters.
    const std::string shown = cs.text.substr(0, 40);
    try {
      parse(cs.text);
      ADD_FAILURE() << shown << ": parsed";
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.code()), cs.code) << shown;
      EXPECT_EQ(e.message(), cs.message) << shown;
      // Fatal, because the next lines dereference the span.
      ASSERT_TRUE(e.span().has_value());
      EXPECT_EQ(e.span()->start, cs.start) << shown;
      EXPECT_EQ(e.span()->end, cs.end) << shown;
    }
  }
}

TEST_F(Parser, ErrorText) {
  try {
    parse("");
    FAIL();
  } catch (const ParseError& e) {
    // The literal is split because a hex escape takes in every hex digit after it: joined, the 0
    // would become part of \x93.
    EXPECT_EQ(parse_error_text(e), "[E-PARSE-002] empty expression (bytes 0\xE2\x80\x93" "0)");
  }
}

// The parser names exactly the built-ins whose table row admits their name:
// every row but min and max.
TEST_F(Parser, CallsTheBuiltinsTheTableAdmits) {
  size_t admitted = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    const std::string name(row.name());
    if (!row.infix_name) {
      EXPECT_THROW(parse(name + "(x, y)"), ParseError) << name;
      continue;
    }
    ++admitted;
    const ExprId call = parse(name + "(x, y)");
    EXPECT_EQ(call, pool.func(name, {x, y})) << name;
    EXPECT_EQ(pool.function_head(call), row.head) << name;
  }
  // Changes whenever a row the parser may name is added or removed.
  EXPECT_EQ(admitted, 25u);
}

// The plain printer's output parses back to the same node for the expressions
// it writes unambiguously: two-term sums and products, powers whose base is
// not a power, non-negative numbers, symbols and calls of known functions.
TEST_F(Parser, ParsesWhatThePrinterWrites) {
  std::mt19937 rng(2024);
  const char* names[] = {"sin", "exp", "atan2", "EllipticK"};
  std::function<ExprId(int)> gen = [&](int depth) -> ExprId {
    // At depth 0 only the three leaf kinds can be drawn, which ends the recursion.
    const int pick = depth == 0 ? int(rng() % 3) : int(rng() % 7);
    switch (pick) {
      case 0: return std::vector<ExprId>{x, y, a, b}[rng() % 4];
      case 1: return n(rng() % 1000);
      // The added third keeps the value off the integers, whose text could read back as an integer
      // node, and makes the printer write enough digits to restore the double.
      case 2: return flt(double(rng() % 10000) / 64.0 + 1.0 / 3.0);
      case 3: return pool.add({gen(depth - 1), gen(depth - 1)});
      case 4: return pool.mul({gen(depth - 1), gen(depth - 1)});
      case 5: {
        // A power as base is drawn again, since a^b^c reads back as a^(b^c). The exponent may
        // itself be a power.
        ExprId base = gen(depth - 1);
        while (pool.node(base).kind() == NodeKind::Pow) base = gen(depth - 1);
        return pool.pow(base, gen(depth - 1));
      }
      default: {
        std::vector<ExprId> args;
        // The bound is drawn afresh on each pass; the first always succeeds and k = 3 always
        // fails, giving one to three arguments.
        for (unsigned k = 0; k < 1 + rng() % 3; ++k) args.push_back(gen(depth - 1));
        return pool.func(names[rng() % 4], std::move(args));
      }
    }
  };
  for (int round = 0; round < 500; ++round) {
    const ExprId e = gen(4);
    const std::string text = to_plain(pool, e);
    EXPECT_EQ(parse(text), e) << text;
  }
}

}  // namespace
}  // namespace quorvane
