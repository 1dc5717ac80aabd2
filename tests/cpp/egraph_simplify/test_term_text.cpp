// Term text and reading back: the left-nested sums, generated names, opaque
// nodes carried whole, let-sharing of a DAG, and the reader's refusals.
#include <gtest/gtest.h>

#include "core/egraph_simplify/program_text.hpp"
#include "core/egraph_simplify/term_reader.hpp"
#include "core/egraph_simplify/term_text.hpp"
#include "core/primitive/builtin_table.hpp"
#include "tests/cpp/support/expr_fixture.hpp"

namespace quorvane {
namespace {

// Checks the text form of pool expressions in both directions, comparing ExprIds so that a match
// means the very same interned node. to_egraph_term yields a term, its let bindings and a name
// table, and parse_egraph_term needs that same table, because names such as v0 mean something only
// within the conversion that made them. Nodes the datatype cannot express pass through the table
// as a single Var. The later tests feed the reader handwritten text, valid, malformed and very
// deep, and check the operand splitting and flattening helpers.
class TermTextTest : public test::ExprFixture {
 protected:
  // Writes and reads back through one name table.
  std::optional<ExprId> round_trip(ExprId e) {
    EgraphTermText t = to_egraph_term(e, pool);
    // Only the term is handed to the reader, so a __s name defined in the bindings would be
    // unknown to it; inputs must not share compound subterms.
    EXPECT_EQ(t.bindings, "");
    return parse_egraph_term(t.term, pool, t.names);
  }
};

TEST_F(TermTextTest, TextsOfTheDatatype) {
  const ExprId sum = pool.add({x, y, z});  // sorted by id: x, y, z
  // Add takes two operands, so a longer sum nests to the left: x + y + z is written as (x + y) +
  // z.
  EXPECT_EQ(to_egraph_term(sum, pool).term, "(Add (Add (Var \"v0\") (Var \"v1\")) (Var \"v2\"))");
  EXPECT_EQ(to_egraph_term(pool.add({x}), pool).term, "(Var \"v0\")");
  EXPECT_EQ(to_egraph_term(pool.mul({n(-3), pool.pow(x, n(2))}), pool).term,
            "(Mul (Num -3) (Pow (Var \"v0\") (Num 2)))");
  // y is v0 here but v1 in the three-term sum above, since numbering restarts with each
  // conversion.
  EXPECT_EQ(to_egraph_term(pool.func("sqrt", {pool.func("log", {y})}), pool).term, "(Sqrt (Log (Var \"v0\")))");
  // The magnitude of INT64_MIN does not fit in int64_t, so negating the value to print its digits
  // would overflow.
  EXPECT_EQ(to_egraph_term(n(INT64_MIN), pool).term, "(Num -9223372036854775808)");
}

TEST_F(TermTextTest, NoUserTextReachesTheProgram) {
  // A name that would close the string and inject commands travels as v0.
  const ExprId evil = pool.symbol("x\")) (run shrink 1000000) (extract (Var \"", Domain::Real);
  EgraphTermText t = to_egraph_term(pool.add({evil, n(0)}), pool);
  EXPECT_EQ(t.term, "(Add (Var \"v0\") (Num 0))");
  EXPECT_EQ(t.names.node_of("v0"), evil);
  // Two symbols of one name but different domains keep different names.
  const ExprId xpos = pool.symbol("x", Domain::Positive);
  t = to_egraph_term(pool.add({x, xpos}), pool);
  EXPECT_EQ(t.term, "(Add (Var \"v0\") (Var \"v1\"))");
  EXPECT_EQ(t.names.node_of("v0"), x);
  EXPECT_EQ(t.names.node_of("v1"), xpos);
  // Lookup wants the exact spelling of an existing entry: v2 is past the two names, and v01 and
  // "v0 " are not other ways to write v1 and v0.
  for (const char* bad : {"v2", "v01", "v", "x", "v-1", "v0 "}) EXPECT_FALSE(t.names.node_of(bad)) << bad;
}

TEST_F(TermTextTest, OpaqueNodesTravelWholeAndComeBack) {
  const ExprId big = pool.integer(*BigInt::from_string("123456789012345678901234567890"));
  // Thirty digits exceed int64_t, the range the reader accepts in a Num, so this integer has to
  // travel as a named node.
  const ExprId opaque[] = {
      pool.rational(BigInt(1), BigInt(3)), pool.float_(0.25, 53), big, pool.func("tan", {x}),
      pool.func("atan2", {x, y}), pool.piecewise({{pool.lt(x, n(0)), y}}, z), pool.big_o(x),
  };
  for (ExprId o : opaque) {
    // Placing the opaque node inside a product and a sum tests that it is restored beneath
    // ordinary constructors, not just at the root.
    const ExprId e = pool.add({pool.mul({n(2), o}), y});
    EgraphTermText t = to_egraph_term(e, pool);
    // This has force for tan and atan2, whose names both contain the searched letters.
    EXPECT_EQ(t.term.find("tan"), std::string::npos);
    EXPECT_EQ(parse_egraph_term(t.term, pool, t.names), e);
  }
}

TEST_F(TermTextTest, RoundTripsKeepTheNode) {
  const ExprId cases[] = {
      pool.add({x, y, z, n(1)}),
      pool.mul({x, pool.pow(y, n(-1)), pool.func("sin", {z})}),
      pool.func("exp", {pool.func("cos", {pool.add({x, n(7)})})}),
      n(-5),
  };
  // The four-operand sum is written as three nested Adds, so equality also requires the reader to
  // merge them into one node.
  for (ExprId e : cases) EXPECT_EQ(round_trip(e), e);
}

// The datatype constructor of a built-in is its row's egraph_name: a call of
// a row with one is written, read back and declared under it; a call of any
// other row travels whole.
TEST_F(TermTextTest, EachRowsConstructorIsWrittenReadAndDeclared) {
  const std::string program = egraph_program_text(EgraphConfig{}, "(Num 0)");
  int named = 0;
  for (const PrimitiveRow& row : builtin_rows()) {
    const ExprId call = pool.func(row.head, {x});
    EgraphTermText t = to_egraph_term(call, pool);
    // The whole call takes v0, so its argument x gets no name of its own.
    if (row.egraph_name == nullptr) {
      EXPECT_EQ(t.term, "(Var \"v0\")") << row.name();
      EXPECT_EQ(t.names.node_of("v0"), call) << row.name();
      continue;
    }
    ++named;
    const std::string constructor = row.egraph_name;
    EXPECT_EQ(t.term, "(" + constructor + " (Var \"v0\"))") << row.name();
    EXPECT_EQ(parse_egraph_term(t.term, pool, t.names), call) << row.name();
    EXPECT_EQ(parse_egraph_term("(" + constructor + " (Num 2))", pool, t.names), pool.func(row.head, {n(2)}));
    EXPECT_FALSE(parse_egraph_term("(" + constructor + " (Num 2) (Num 3))", pool, t.names)) << row.name();
    // The reader knows constructors, not function names.
    EXPECT_FALSE(parse_egraph_term("(" + std::string(row.name()) + " (Num 2))", pool, t.names)) << row.name();
    // The leading newline and indent tie the match to a declaration line, so a mention inside a
    // rewrite does not count.
    EXPECT_NE(program.find("\n  (" + constructor + " Expr)"), std::string::npos) << row.name();
  }
  EXPECT_EQ(named, 5);  // sin, cos, exp, log, sqrt: the functions the rewrites name
}

TEST_F(TermTextTest, SharedSubtermsAreBoundOnceSoTheTextStaysLinear) {
  // e_{k+1} = e_k * e_k + x: 2^60 leaves as a tree, 120 nodes as a DAG.
  ExprId e = pool.add({x, y});
  for (int k = 0; k < 60; ++k) e = pool.add({pool.mul({e, e}), x});
  EgraphTermText t = to_egraph_term(e, pool);
  // The sums of levels 0 to 59 are each used twice and get a binding, which leaves roughly 166
  // characters per binding under this limit.
  EXPECT_LT(t.bindings.size() + t.term.size(), 10000u);
  EXPECT_TRUE(t.bindings.starts_with("(let __s0 (Add (Var \"v0\") (Var \"v1\")))\n(let __s1 (Add")) << t.bindings;
  // A binding is defined before any use.
  for (int k = 0; k < 60; ++k) {
    // The trailing space keeps __s1 from matching __s10.
    const std::string name = "__s" + std::to_string(k) + " ";
    const std::string def = "(let " + name;
    ASSERT_NE(t.bindings.find(def), std::string::npos) << k;
    // The definition contains the name five characters in, so the first occurrence of the name
    // lies after the start of the definition unless some use comes earlier.
    EXPECT_LT(t.bindings.find(def), t.bindings.find(name));
  }
}

TEST_F(TermTextTest, ReaderCases) {
  EgraphTermText t = to_egraph_term(pool.add({x, y}), pool);  // x is v0, y is v1
  const EgraphNames& names = t.names;
  struct Case {
    const char* text;
    std::optional<ExprId> want;
  };
  // Bare integers and unquoted variable names are accepted, but the input must be exactly one
  // complete term. Num is bounded by int64_t: 9223372036854775808 is refused while its negative is
  // read as INT64_MIN.
  const Case cases[] = {
      {"(Num 3)", n(3)},
      {"  (Num   -3)  ", n(-3)},
      {"(Add (Num 1) (Add (Var \"v0\") (Var \"v1\")))", pool.add({n(1), x, y})},
      {"(Mul (Mul (Var \"v0\") (Num 2)) (Var \"v1\"))", pool.mul({x, n(2), y})},
      {"(Pow (Var \"v0\") (Num 2))", pool.pow(x, n(2))},
      {"(Sqrt (Num 4))", pool.func("sqrt", {n(4)})},
      {"(Cos (Exp (Log (Sin (Var \"v1\")))))",
       pool.func("cos", {pool.func("exp", {pool.func("log", {pool.func("sin", {y})})})})},
      {"7", n(7)},
      {"+7", n(7)},
      {"(Add 1 (Var v0))", pool.add({n(1), x})},
      {"(Num 9223372036854775807)", n(INT64_MAX)},
      {"(Num -9223372036854775808)", n(INT64_MIN)},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"(Num)", std::nullopt},
      {"(Num 9223372036854775808)", std::nullopt},
      {"(Num 1e3)", std::nullopt},
      {"(Add (Num 1))", std::nullopt},
      {"(Add (Num 1) (Num 2) (Num 3))", std::nullopt},
      {"(Tan (Num 1))", std::nullopt},
      {"(Var \"x\")", std::nullopt},
      {"(Var \"v7\")", std::nullopt},
      {"(Num 1) (Num 2)", std::nullopt},
      {"(Sin (Num 1)", std::nullopt},
      {"(Num 1))", std::nullopt},
      {"()", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_egraph_term(c.text, pool, names), c.want) << c.text;
}

TEST_F(TermTextTest, ReadingADeepChainNeedsNoNativeStack) {
  std::string text;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) text += "(Sin ";
  text += "(Num 0)";
  text.append(depth, ')');
  // The text holds no Var, so an empty name table is enough.
  EgraphNames none;
  auto r = parse_egraph_term(text, pool, none);
  ASSERT_TRUE(r);
  EXPECT_EQ(pool.kind(*r), NodeKind::Func);
}

TEST_F(TermTextTest, SplitOperands) {
  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  // The parenthesis inside the quoted name must not count as closing the first operand.
  EXPECT_EQ(split_term_operands("  (Var \"a)b\") (Num 2) "), Split({"(Var \"a)b\")", "(Num 2)"}));
  EXPECT_EQ(split_term_operands("12 (Num 2)"), Split({"12", "(Num 2)"}));
  // The parenthesis of Add is never closed, so not even a first operand is complete.
  EXPECT_EQ(split_term_operands("(Add (Num 1) (Num 2)"), std::nullopt);
}

TEST_F(TermTextTest, FlattenFollowsNestedNodesInOrder) {
  const ExprId inner = pool.add({y, z});
  // Interning the AddNode directly gives it a sum as its second operand, the nested level that
  // flattening has to open.
  const ExprId outer = pool.intern(AddNode{{x, inner}});
  EXPECT_EQ(flatten_add_operands(outer, pool), (std::vector<ExprId>{x, y, z}));
  // A sum is not a product, so it comes back as its own single factor.
  EXPECT_EQ(flatten_mul_operands(outer, pool), (std::vector<ExprId>{outer}));
}

}  // namespace
}  // namespace quorvane
