// Reading e-graph programs: the simplifier's texts in every configuration are
// accepted; everything outside the language is refused with a message that
// names the place, and nothing the reader is given crashes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/egraph/egraph_error.hpp"
#include "core/egraph/program.hpp"
#include "tests/cpp/egraph/simplifier_program.hpp"

namespace quorvane {
namespace {

using testing::simplifier_program;
using testing::SimplifierSchedule;

const char kHeader[] =
    "(datatype Expr (Num i64) (Var String) (Add Expr Expr) (Mul Expr Expr) (Pow Expr Expr) (Sin Expr))\n"
    "(ruleset r)\n";

// Every configuration's text parses, with the expected rule sets, rules and
// commands, in order.
TEST(EgraphProgram, AcceptsTheSimplifierProgramInEveryConfiguration) {
  const std::string term = "(Add (Mul (Num -1) (Var \"x\")) (Pow (Sin (Var \"x\")) (Num 2)))";
  for (bool disjoint : {false, true}) {
    for (bool trig : {false, true}) {
      for (bool logexp : {false, true}) {
        for (bool limited : {false, true}) {
          SimplifierSchedule c;
          c.disjoint_schedule = disjoint;
          c.include_trig_rules = trig;
          c.include_log_exp_rules = logexp;
          // This is 2^64 - 1, the largest unsigned 64-bit value. The refusal test covers the next
          // integer up, as a run count.
          if (limited) c.iter_limit = 18446744073709551615ull;
          c.shrink_iters = 18446744073709551615ull;  // counts are unsigned 64-bit
          // Attaches the whole program text to any failure in this scope, since the loop variables
          // are not printed otherwise.
          SCOPED_TRACE(simplifier_program(term, c));
          EgraphProgram p = parse_egraph_program(simplifier_program(term, c));
          EXPECT_EQ(p.constructors.size(), 10u);
          // The disjoint layout has three shrink groups, three explore groups and const-fold. The
          // joint one has shrink, explore and const-fold. Leaving out trig or log/exp rules does
          // not change either count, because their rule sets are still declared.
          EXPECT_EQ(p.rulesets.size(), disjoint ? 7u : 3u);
          // Twelve shrink rules, one for the double factor of -1 and three for folding are present
          // in every configuration. The total therefore goes from 16 with both families off to 22
          // with both on.
          EXPECT_EQ(p.rules.size(), 12u + 1u + 3u + (trig ? 4u : 0u) + (logexp ? 2u : 0u));
          ASSERT_FALSE(p.commands.empty());
          // Declarations and rules are not commands, so without a limit the first command is the
          // let, although the datatype and the rule sets come before it in the text.
          EXPECT_EQ(p.commands.front().kind,
                    limited ? EgraphCommandKind::SetIterationLimit : EgraphCommandKind::Let);
          EXPECT_EQ(p.commands.back().kind, EgraphCommandKind::Extract);
          size_t runs = 0;
          for (const EgraphCommand& cmd : p.commands) runs += cmd.kind == EgraphCommandKind::Run;
          // The disjoint layout runs its three shrink groups and const-fold both before and after
          // exploring, which makes 8, and explore-mul is the ninth. Each enabled family adds one
          // more. The joint layout has five runs whatever the switches say.
          EXPECT_EQ(runs, disjoint ? 9u + (trig ? 1u : 0u) + (logexp ? 1u : 0u) : 5u);
        }
      }
    }
  }
}

// The checked form: sorts, variables and the pattern/action split of a rule.
TEST(EgraphProgram, RuleFormIsChecked) {
  EgraphProgram p = parse_egraph_program(std::string(kHeader) +
                                         "(rule ((>= ?b 0) (= e (Pow (Num ?a) (Num ?b))))\n"
                                         "      ((union e (Num (^ ?a ?b)))) :ruleset r)\n"
                                         "(rewrite (Add ?x (Num 0)) ?x :ruleset r)\n");
  ASSERT_EQ(p.rules.size(), 2u);
  const EgraphRule& rule = p.rules[0];
  // The two i64 entries are ?a and ?b, and the datatype entry is e. The matched variable comes
  // last, at index 2, which is what root_variable holds.
  EXPECT_EQ(rule.variable_sorts, (std::vector<EgraphSort>{kEgraphSortI64, kEgraphSortI64, kEgraphFirstDatatype}));
  EXPECT_EQ(rule.root_variable, 2u);
  EXPECT_EQ(rule.guards.size(), 1u);  // the condition may stand before the pattern
  // The second side of the union is the constructor application (Num (^ ?a ?b)), not the bare
  // power, since a union joins datatype terms and the power itself is an i64.
  ASSERT_EQ(rule.unions.size(), 1u);
  EXPECT_EQ(p.term(rule.unions[0].second).kind, EgraphTermKind::Apply);
  const EgraphRule& rewrite = p.rules[1];
  // A rewrite is stored in the same form as a rule: the matched class gets a variable of its own,
  // and the single union joins that variable with the right side. Here the right side is just ?x.
  EXPECT_EQ(rewrite.variable_sorts.size(), 2u);  // ?x and the hidden root
  EXPECT_EQ(p.term(rewrite.unions[0].first).kind, EgraphTermKind::Variable);
  EXPECT_EQ(p.term(rewrite.unions[0].first).op, rewrite.root_variable);
  // Post-order: each term's subtree is the range [first, itself].
  for (uint32_t i = 0; i < p.terms.size(); ++i) {
    const EgraphTerm& t = p.terms[i];
    for (uint32_t k = 0; k < t.child_count; ++k) {
      uint32_t c = p.child(t, k);
      EXPECT_LT(c, i);
      EXPECT_GE(p.terms[c].first, t.first);
    }
  }
}

// One text that must be refused. The label only identifies the case in failure output; the message
// is searched for as a substring, so wording around it can change without breaking the test.
struct Refusal {
  const char* what;
  std::string text;
  const char* message;  // a part of the expected message
};

// Each text lies just outside the language; the message says why and where.
TEST(EgraphProgram, RefusesTextOutsideTheLanguage) {
  const std::string h = kHeader;
  // The numeric cases sit one step past a limit: 9223372036854775808 is 2^63, and
  // 18446744073709551616 is 2^64. In the case of a quote inside a name, the string closes after x,
  // y follows as an atom, and the next quote opens a string that never ends. The cases without the
  // header declare their own sorts, so that the duplicate or unknown name is the only error.
  const std::vector<Refusal> cases = {
      {"unknown command", h + "(simplify x)", "unknown command 'simplify'"},
      {"bare atom command", "datatype", "expected a command"},
      {"empty command", "()", "expected a command"},
      {"unclosed", h + "(let a (Num 1)", "'(' is never closed"},
      {"unmatched close", h + "(let a (Num 1)))", "unmatched ')'"},
      {"unterminated string", h + "(let a (Var \"x))", "unterminated string"},
      {"quote inside a name", h + "(let a (Var \"x\"y\"))", "unterminated string"},
      {"non-ASCII outside a comment", h + "(let \xC3\xA9 (Num 1))", "unexpected text '\\xc3\\xa9'"},
      {"stray character", h + "(let a (Num 1)) #", "unexpected text '#'"},
      {"integer too large", h + "(let a (Num 9223372036854775808))", "outside the signed 64-bit range"},
      {"integer too small", h + "(let a (Num -9223372036854775809))", "outside the signed 64-bit range"},
      {"negative run count", h + "(run r -1)", "iteration count of a run must be an integer"},
      {"run count beyond u64", h + "(run r 18446744073709551616)", "iteration count of a run must be an integer"},
      {"run without count", h + "(run r)", "expected the form (run ruleset count)"},
      {"unknown rule set", h + "(run s 1)", "unknown rule set 's'"},
      {"rule set twice", h + "(ruleset r)", "rule set 'r' is already declared"},
      {"rewrite without rule set", h + "(rewrite (Add ?x (Num 0)) ?x)", "expected the form (rewrite"},
      {"rewrite with another keyword", h + "(rewrite (Add ?x (Num 0)) ?x :when r)", "expected ':ruleset'"},
      {"rewrite of a bare variable", h + "(rewrite ?x (Add ?x (Num 0)) :ruleset r)", "cannot be inferred"},
      {"rewrite of a literal", h + "(rewrite 3 (Num 3) :ruleset r)", "must be a constructor application"},
      {"unbound right-side variable", h + "(rewrite (Sin ?x) ?y :ruleset r)", "'?y' is not bound"},
      {"sort mismatch in a rewrite", h + "(rewrite (Num ?a) ?a :ruleset r)", "expected a term of sort Expr"},
      {"wrong arity", h + "(let a (Add (Num 1)))", "'Add' takes 2 arguments, given 1"},
      {"unknown constructor", h + "(let a (Tan (Num 1)))", "unknown constructor 'Tan'"},
      {"primitive in a pattern", h + "(rewrite (Num (+ ?a 1)) (Num 0) :ruleset r)", "cannot stand in a pattern"},
      {"string where i64 stands", h + "(let a (Num \"1\"))", "expected a term of sort i64"},
      {"integer where a term stands", h + "(let a (Add 1 (Num 2)))", "expected a term of sort Expr"},
      {"let of an integer", h + "(let a 3)", "a let takes a term of a datatype"},
      {"unknown let name", h + "(let a b)", "unknown name 'b'"},
      {"let twice", h + "(let a (Num 1)) (let a (Num 2))", "already bound by a let"},
      {"extract of a string", h + "(extract \"x\")", "extract takes a term of a datatype"},
      {"rule without pattern", h + "(rule ((>= 1 0)) () :ruleset r)", "exactly one (= variable pattern)"},
      {"rule with two patterns", h + "(rule ((= e (Sin ?x)) (= f (Sin ?y))) () :ruleset r)", "exactly one"},
      {"rule with an unknown fact", h + "(rule ((= e (Sin ?x)) (<= 1 0)) () :ruleset r)", "unexpected text '<='"},
      {"rule with a set action", h + "(rule ((= e (Sin ?x))) ((set e 1)) :ruleset r)", "expected an action (union"},
      {"union of integers", h + "(rule ((= e (Num ?a))) ((union ?a 1)) :ruleset r)", "union joins terms of a datatype"},
      {"matched variable inside its pattern", h + "(rule ((= e (Sin e))) () :ruleset r)", "cannot stand inside"},
      {"unknown option", h + "(set-option node_limit 5)", "unknown option 'node_limit'"},
      {"unknown sort", "(datatype E (C Foo))", "unknown sort 'Foo'"},
      {"sort declared twice", "(datatype E (C i64)) (datatype E (D i64))", "sort 'E' is already declared"},
      {"constructor declared twice", "(datatype E (C i64) (C E))", "constructor 'C' is already declared"},
      {"builtin sort redeclared", "(datatype i64)", "sort 'i64' is already declared"},
      {"empty term", h + "(let a ())", "expected a term, found ()"},
      {"keyword as a term", h + "(let a :x)", "expected a term, found ':x'"},
  };
  for (const Refusal& tc : cases) {
    try {
      parse_egraph_program(tc.text);
      // Reached only when the parser did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << tc.what << ": accepted";
    } catch (const EgraphError& e) {
      EXPECT_EQ(e.kind(), EgraphError::Kind::Parse) << tc.what;
      EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << tc.what << ": " << e.what();
      // Must be fatal, because the next two checks dereference the span. It ends the whole test,
      // not just this case.
      ASSERT_TRUE(e.span().has_value()) << tc.what;
      EXPECT_LE(e.span()->start, e.span()->end) << tc.what;
      // The end may equal the text size, so a span can reach the end of the input, and the check
      // above also permits an empty one.
      EXPECT_LE(e.span()->end, tc.text.size()) << tc.what;
    }
  }
}

// Line and column count lines and characters (a box-drawing character in a
// comment is one column), so a message points at the offending text.
TEST(EgraphProgram, MessagesNameLineAndColumn) {
  const std::string text = std::string(kHeader) + "; \xE2\x94\x80\xE2\x94\x80 note\n  \xE2\x94\x80 (let a (Num 1))";
  try {
    parse_egraph_program(std::string(kHeader) + "\n   (let a (Tan (Num 1)))");
    ADD_FAILURE();
  } catch (const EgraphError& e) {
    EXPECT_NE(std::string(e.what()).find("line 4, column 12"), std::string::npos) << e.what();
  }
  try {
    parse_egraph_program(text);
    ADD_FAILURE();
  } catch (const EgraphError& e) {
    // The stray U+2500 outside the comment, at line 4, column 3.
    EXPECT_NE(std::string(e.what()).find("line 4, column 3"), std::string::npos) << e.what();
  }
}

// Nesting 300000 deep is a long text, not a deep native stack: the reader
// and the term converter walk with explicit stacks.
TEST(EgraphProgram, DeepNestingNeedsNoNativeStack) {
  const int depth = 300000;
  std::string deep = std::string(kHeader) + "(let a ";
  for (int i = 0; i < depth; ++i) deep += "(Sin ";
  deep += "(Num 0)";
  deep += std::string(depth, ')');
  deep += ")";
  EgraphProgram p = parse_egraph_program(deep);
  // One term for each Sin, one for the Num application and one for the literal 0 inside it, hence
  // depth + 2.
  EXPECT_EQ(p.terms.size(), static_cast<size_t>(depth) + 2);
  // Opening parentheses alone test the failing path at the same depth: it has to end in an
  // EgraphError and not in a stack overflow.
  std::string unclosed = std::string(depth, '(');
  EXPECT_THROW(parse_egraph_program(unclosed), EgraphError);
}

// Strings hold any byte but a double quote, as they are written: no escapes.
TEST(EgraphProgram, StringsAreTakenAsWritten) {
  // In the parsed text the first string holds a backslash followed by the letter n, which stay two
  // characters. The semicolon inside the quotes starts no comment, and the parenthesis opens no
  // list.
  EgraphProgram p = parse_egraph_program(std::string(kHeader) + "(let a (Var \"a\\n b;c(\")) (let b (Var \"\"))");
  EXPECT_EQ(p.strings, (std::vector<std::string>{"a\\n b;c(", ""}));
}

}  // namespace
}  // namespace quorvane
