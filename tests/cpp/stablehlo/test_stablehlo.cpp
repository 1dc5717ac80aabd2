// StableHLO text: the module's shape, each node's lines, the refusals that
// replace silent zeros, the literal forms and the quoting of names.
#include "core/stablehlo/stablehlo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <cstring>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"

#include "tests/cpp/support/expr_fixture.hpp"
namespace quorvane {
namespace {

class StableHlo : public test::ExprFixture {
 protected:
  // An empty input list is replaced by {x}, so a test that needs no inputs at all must call
  // to_stablehlo itself.
  std::string text(ExprId e, std::vector<ExprId> inputs = {}, std::string_view name = "f") {
    if (inputs.empty()) inputs = {x};
    return to_stablehlo(e, inputs, name, pool);
  }
  // The body lines alone, joined by newlines.
  std::string body(ExprId e, std::vector<ExprId> inputs = {}) {
    // Cuts out the text between the function's opening brace and its return line. The search
    // starts at func.func to pass the module's own brace, and 6 is the length of the brace,
    // newline and four spaces. The loop then strips the indentation of the later lines; each
    // replacement shortens the string, so it ends.
    const std::string t = text(e, std::move(inputs));
    const size_t start = t.find("{\n    ", t.find("func.func")) + 6;
    const size_t end = t.find("\n    return");
    std::string b = t.substr(start, end - start);
    for (size_t p; (p = b.find("\n    ")) != std::string::npos;) b.replace(p, 5, "\n");
    return b;
  }
};

TEST_F(StableHlo, ModuleShape) {
  EXPECT_EQ(text(pool.func("sin", {x})),
            "module {\n  func.func @f(%arg0: tensor<f64>) -> tensor<f64> {\n    %v0 = stablehlo.sine %arg0 : "
            "tensor<f64>\n    return %v0 : tensor<f64>\n  }\n}");
  // An input alone: an empty body line.
  EXPECT_EQ(text(x), "module {\n  func.func @f(%arg0: tensor<f64>) -> tensor<f64> {\n    \n    return %arg0 : "
                     "tensor<f64>\n  }\n}");
  // Every input is a parameter, used or not; none gives ().
  EXPECT_NE(text(pool.add({x, y}), {x, y}).find("@f(%arg0: tensor<f64>, %arg1: tensor<f64>)"), std::string::npos);
  EXPECT_NE(text(x, {x, y}).find("(%arg0: tensor<f64>, %arg1: tensor<f64>)"), std::string::npos);
  // Calls the exporter directly because text() would put x in place of the empty list.
  EXPECT_NE(to_stablehlo(n(3), {}, "f", pool).find("@f() -> tensor<f64>"), std::string::npos);
  // A repeated input keeps its last position; a sub-expression may be an input.
  EXPECT_NE(text(x, {x, x}).find("return %arg1"), std::string::npos);
  const ExprId s = pool.add({x, n(1)});
  // The input is matched before the node is taken apart: x + 1 becomes %arg0, and x, which is not
  // an input, is never looked up.
  EXPECT_EQ(body(pool.func("exp", {s}), {s}), "%v0 = stablehlo.exponential %arg0 : tensor<f64>");
}

// Rows: expression, body lines.
TEST_F(StableHlo, NodeLines) {
  // Exponents 2, -1 and 0 have forms of their own, and the other exponents here become a constant
  // and a power. The base is emitted before the exponent is considered, so cos(x)^0 still has its
  // cosine line though nothing uses it. Sums emit all operands first and then add from left to
  // right, which is why the log and sqrt lines precede both adds.
  const std::vector<std::pair<ExprId, std::string>> t = {
      {pool.pow(x, n(2)), "%v0 = stablehlo.multiply %arg0, %arg0 : tensor<f64>"},
      {pool.pow(x, n(-1)),
       "%v0 = stablehlo.constant dense<1.0> : tensor<f64>\n%v1 = stablehlo.divide %v0, %arg0 : tensor<f64>"},
      {pool.pow(x, n(3)),
       "%v0 = stablehlo.constant dense<3.0> : tensor<f64>\n%v1 = stablehlo.power %arg0, %v0 : tensor<f64>"},
      {pool.pow(x, n(0)), "%v0 = stablehlo.constant dense<1.0> : tensor<f64>"},
      {pool.pow(pool.func("cos", {x}), n(0)),
       "%v0 = stablehlo.cosine %arg0 : tensor<f64>\n%v1 = stablehlo.constant dense<1.0> : tensor<f64>"},
      {pool.pow(x, pool.rational(BigInt(1), BigInt(2))),
       "%v0 = stablehlo.constant dense<0.5> : tensor<f64>\n%v1 = stablehlo.power %arg0, %v0 : tensor<f64>"},
      {pool.add({x, pool.func("log", {x}), pool.func("sqrt", {x})}),
       "%v0 = stablehlo.log %arg0 : tensor<f64>\n%v1 = stablehlo.sqrt %arg0 : tensor<f64>\n"
       "%v2 = stablehlo.add %arg0, %v0 : tensor<f64>\n%v3 = stablehlo.add %v2, %v1 : tensor<f64>"},
      {pool.mul({n(-2), x}),  // factors in the pool's order: x is older
       "%v0 = stablehlo.constant dense<-2.0> : tensor<f64>\n%v1 = stablehlo.multiply %arg0, %v0 : tensor<f64>"},
      // Nothing is kept for computed nodes: sin(x) twice is emitted twice.
      {pool.mul({pool.func("sin", {x}), pool.func("sin", {x})}),
       "%v0 = stablehlo.sine %arg0 : tensor<f64>\n%v1 = stablehlo.sine %arg0 : tensor<f64>\n"
       "%v2 = stablehlo.multiply %v0, %v1 : tensor<f64>"},
      // The empty sum and product are 0 and 1, as the printers and evaluators read them.
      {pool.add({}), "%v0 = stablehlo.constant dense<0.0> : tensor<f64>"},
      {pool.add({x, pool.mul({})}),
       "%v0 = stablehlo.constant dense<1.0> : tensor<f64>\n%v1 = stablehlo.add %arg0, %v0 : tensor<f64>"},
  };
  for (const auto& [e, lines] : t) EXPECT_EQ(body(e), lines);
}

TEST_F(StableHlo, RefusesWhatItCannotExpress) {
  struct Case {
    ExprId e;
    std::vector<ExprId> inputs;
    ExportErrorKind kind;
    std::string message;
  };
  // Rows may name y, a compound argument or no input at all, so each carries its own input list. A
  // known name with the wrong number of arguments is reported with that number, apart from an
  // unknown name such as 'tan'.
  const std::vector<Case> t = {
      {pool.func("tan", {x}), {x}, ExportErrorKind::UnsupportedFunction,
       "to_stablehlo: the function 'tan' has no StableHLO operation"},
      {pool.func("my fn", {x}), {x}, ExportErrorKind::UnsupportedFunction,
       "to_stablehlo: the function 'my fn' has no StableHLO operation"},
      {pool.add({x, y}), {x}, ExportErrorKind::MissingInput, "to_stablehlo: the symbol 'y' is not among the inputs"},
      {x, {}, ExportErrorKind::MissingInput, "to_stablehlo: the symbol 'x' is not among the inputs"},
      {pool.piecewise({{pool.gt(x, n(0)), x}}, n(0)), {x}, ExportErrorKind::UnsupportedNode,
       "to_stablehlo: a Piecewise node has no StableHLO form"},
      {pool.big_o(x), {x}, ExportErrorKind::UnsupportedNode, "to_stablehlo: a BigO node has no StableHLO form"},
      // Each operation takes one operand: the others would be dropped.
      {pool.func("sin", {x, pool.func("cos", {x})}), {x}, ExportErrorKind::UnsupportedFunction,
       "to_stablehlo: the function 'sin' of 2 arguments has no StableHLO operation"},
      {pool.add({x, pool.func("exp", {x, y, x})}), {x, y}, ExportErrorKind::UnsupportedFunction,
       "to_stablehlo: the function 'exp' of 3 arguments has no StableHLO operation"},
      {pool.func("sqrt", {}), {x}, ExportErrorKind::UnsupportedFunction,
       "to_stablehlo: the function 'sqrt' of 0 arguments has no StableHLO operation"},
  };
  for (const Case& c : t) {
    try {
      // The inputs go in as they stand. Through text() the row with none would receive x, and its
      // missing symbol would be found.
      to_stablehlo(c.e, c.inputs, "f", pool);
      ADD_FAILURE() << c.message;
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      // The whole message is compared, so a change of wording in the exporter has to be made in
      // the table too.
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(StableHloNumber, LiteralForms) {
  // NaN and the infinities have no decimal form and are written as their 64-bit patterns. Finite
  // values always carry a decimal point, and negative zero keeps its sign.
  const std::vector<std::pair<double, std::string>> t = {
      {1.0, "1.0"}, {0.5, "0.5"}, {-2.0, "-2.0"}, {-0.0, "-0.0"}, {0.1, "0.1"},
      {1e20, "100000000000000000000.0"}, {1.0 / 3.0, "0.3333333333333333"},
      {std::nan(""), "0x7FF8000000000000"}, {INFINITY, "0x7FF0000000000000"}, {-INFINITY, "0xFFF0000000000000"},
  };
  for (const auto& [v, s] : t) EXPECT_EQ(stablehlo_number(v), s) << v;
  // Every finite double reads back exactly from a text without an exponent.
  std::mt19937_64 rng(5150);
  for (int i = 0; i < 2000; ++i) {
    // Random bit patterns reach the whole exponent range, both signs and subnormals, which random
    // decimal values would hardly do. Patterns for NaN and infinity are skipped, since they take
    // the hex form checked above.
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string s = stablehlo_number(v);
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    EXPECT_NE(s.find('.'), std::string::npos) << s;
    // The comparison is exact, without a tolerance: the text must hold enough digits to identify
    // the double.
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
  }
  // The smallest positive double is written as "0.", 323 zeros and a 5, which is 2 + 323 + 1 = 326
  // characters.
  EXPECT_EQ(stablehlo_number(5e-324).size(), 326u);
}

TEST_F(StableHlo, ConstantsOfRationalsAreQuotients) {
  const std::string ten400 = "1" + std::string(400, '0');
  // This is 10^400 / (10^401 + 1). Both parts exceed the range of a double, so converting each one
  // first would give infinity over infinity, a NaN. The quotient itself lies so close under 0.1
  // that 0.1 is its nearest double.
  const ExprId q = pool.rational(*BigInt::from_string(ten400), *BigInt::from_string(ten400 + "1"));
  EXPECT_EQ(body(q), "%v0 = stablehlo.constant dense<0.1> : tensor<f64>");
  EXPECT_EQ(body(pool.rational(BigInt(1), BigInt(3))), "%v0 = stablehlo.constant dense<0.3333333333333333> : tensor<f64>");
}

// An Integer becomes the nearest double (2^53 + 3 lies halfway: the even
// neighbour 2^53 + 4), however long.
TEST_F(StableHlo, IntegerConstants) {
  // Above 2^64 neighbouring doubles are 4096 apart, so 2^64 + 2048 is a tie and 2^64 + 2049 is
  // not. The latter needs 65 bits: cutting it to 64 would drop the last bit, turn it into the tie
  // and round it down. The third row, 2^63 - 1, rounds up to 2^63.
  const std::vector<std::pair<std::string, std::string>> t = {
      {"9007199254740995", "9007199254740996.0"},
      {"-9007199254740995", "-9007199254740996.0"},
      {"9223372036854775807", "9223372036854775808.0"},
      {"18446744073709553665", "18446744073709555712.0"},  // 2^64 + 2049: up, past the halfway point
      {"18446744073709553664", "18446744073709551616.0"},  // 2^64 + 2048: halfway, to even
  };
  for (const auto& [value, literal] : t) {
    EXPECT_EQ(body(pool.integer(*BigInt::from_string(value))),
              "%v0 = stablehlo.constant dense<" + literal + "> : tensor<f64>")
        << value;
  }
}

TEST(MlirSymbol, NamesCannotChangeTheModule) {
  // A name stays bare if it holds only letters, digits, underscores, dots and dollar signs and
  // does not start with a digit. Others are quoted, with quotes, backslashes, control characters
  // and non-ASCII bytes written as a backslash and two hex digits: a newline becomes \0A, and the
  // two UTF-8 bytes of the last name become \CE\BB. Unquoted, the name that spells a signature and
  // braces would read as part of the module.
  const std::vector<std::pair<std::string, std::string>> t = {
      {"f", "@f"},
      {"quorvane_fn", "@quorvane_fn"},
      {"a.b$c_1", "@a.b$c_1"},
      {"_x", "@_x"},
      {"1abc", "@\"1abc\""},
      {"", "@\"\""},
      {"my fn", "@\"my fn\""},
      {"f() -> tensor<f64> {\n}", "@\"f() -> tensor<f64> {\\0A}\""},
      {"a\"b\\c", "@\"a\\22b\\5Cc\""},
      {"\xCE\xBB", "@\"\\CE\\BB\""},
  };
  for (const auto& [name, symbol] : t) EXPECT_EQ(mlir_symbol(name), symbol);
}

TEST_F(StableHlo, SharedDagStopsAtTheCap) {
  ExprId e = pool.func("sin", {x});
  // Each step adds one node that uses the previous one twice, so 40 steps make a tiny graph.
  // Computed nodes are not kept, so the emission doubles at each level and would reach 2^40 sine
  // lines. The limit of 2^20 has to act while the text is being built, as finishing it first would
  // exhaust memory.
  for (int i = 0; i < 40; ++i) e = pool.add({e, e});
  EXPECT_THROW(to_stablehlo(e, std::vector<ExprId>{x}, "f", pool, nullptr, 1 << 20), LimitExceeded);
}

}  // namespace
}  // namespace quorvane
