// Running programs: saturation that stops when nothing changes, the node and
// iteration limits, the checked integer primitives, extraction of the
// smallest term, let sharing, and the simplifier's own programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/contract.hpp"
#include "core/egraph/egraph_error.hpp"
#include "core/egraph/extract.hpp"
#include "tests/cpp/egraph/engine_test_util.hpp"
#include "tests/cpp/support/stop_poll.hpp"

namespace quorvane {
namespace {

using testing::kConstFold;
using testing::kExprDatatype;
using testing::run_text;
using testing::simplifier_program;
using testing::SimplifierSchedule;

std::string with_rules(const std::string& rules, const std::string& commands) {
  return std::string(kExprDatatype) + rules + commands;
}

const char kShrink[] =
    "(ruleset shrink)\n"
    "(rewrite (Add ?x (Num 0)) ?x :ruleset shrink)\n"
    "(rewrite (Mul ?x (Num 1)) ?x :ruleset shrink)\n";

// One iteration does the work, the next finds nothing new and ends the run,
// however many iterations the run allows.
TEST(EgraphRunner, RunStopsWhenNothingChanges) {
  EgraphRunReport r = run_text(with_rules(kShrink, "(let e (Mul (Add (Var \"x\") (Num 0)) (Num 1)))\n"
                                                   "(run shrink 1000000)\n(extract e)"));
  ASSERT_EQ(r.outputs.size(), 1u);
  EXPECT_EQ(r.outputs[0], "(Var \"x\")");
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(r.runs[0].iterations, 2u);
  EXPECT_EQ(r.runs[0].stop_reason, EgraphStopReason::Saturated);
  EXPECT_EQ(r.stop_reason, EgraphStopReason::Saturated);
  EXPECT_EQ(r.iterations, 2u);
}

// sin(x) = sin(cos(x)) = sin(cos(cos(x))) = ...: each iteration adds a new
// cos and a new sin. (A rewrite sin(x) -> sin(sin(x)) would saturate at once:
// the class of sin(x) becomes a cycle.)
const char kGrowing[] =
    "(ruleset grow)\n"
    "(rewrite (Sin ?x) (Sin (Cos ?x)) :ruleset grow)\n";

// A rule that adds nodes in every iteration never saturates: its run ends
// at its count, at the node limit, or at the iteration limit.
TEST(EgraphRunner, LimitsEndRunsThatNeverSaturate) {
  {
    EgraphRunReport r = run_text(with_rules(kGrowing, "(let e (Sin (Var \"x\")))\n(run grow 5)\n(extract e)"));
    EXPECT_EQ(r.runs[0].iterations, 5u);
    EXPECT_EQ(r.runs[0].stop_reason, EgraphStopReason::CountReached);
    EXPECT_EQ(r.outputs[0], "(Sin (Var \"x\"))");
  }
  {
    EgraphLimits limits;
    limits.node_limit = 50;
    EgraphRunReport r = run_text(with_rules(kGrowing, "(let e (Sin (Var \"x\")))\n(run grow 1000000)\n(extract e)"),
                                 limits);
    EXPECT_EQ(r.runs[0].stop_reason, EgraphStopReason::NodeLimit);
    EXPECT_EQ(r.stop_reason, EgraphStopReason::NodeLimit);
    EXPECT_GT(r.stored_node_count, 50u);
    EXPECT_LE(r.stored_node_count, 52u);  // at most one right-hand side beyond the limit
    EXPECT_LE(r.node_count, r.stored_node_count);
    EXPECT_EQ(r.outputs.size(), 1u);  // extraction still happens
  }
  {
    // The program's option caps iterations over all runs together.
    EgraphRunReport r = run_text(with_rules(kGrowing,
                                            "(set-option iteration_limit 3)\n(let e (Sin (Var \"x\")))\n"
                                            "(run grow 2)\n(run grow 2)\n(run grow 2)\n(extract e)"));
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_EQ(r.runs[0].iterations, 2u);
    EXPECT_EQ(r.runs[0].stop_reason, EgraphStopReason::CountReached);
    EXPECT_EQ(r.runs[1].iterations, 1u);
    EXPECT_EQ(r.runs[1].stop_reason, EgraphStopReason::IterationLimit);
    EXPECT_EQ(r.runs[2].iterations, 0u);
    EXPECT_EQ(r.iterations, 3u);
    EXPECT_EQ(r.stop_reason, EgraphStopReason::IterationLimit);
  }
  {
    // The option lowers the caller's limit but never raises it.
    EgraphLimits limits;
    limits.iteration_limit = 1;
    EgraphRunReport r = run_text(
        with_rules(kGrowing, "(set-option iteration_limit 10)\n(let e (Sin (Var \"x\")))\n(run grow 5)"), limits);
    EXPECT_EQ(r.iterations, 1u);
  }
  {
    // The matching work of an iteration is bounded too: the matches found
    // within the budget are carried out, then the run ends.
    EgraphLimits limits;
    limits.search_step_limit = 2;
    EgraphRunReport r = run_text(
        with_rules(kShrink, "(let e (Mul (Add (Var \"x\") (Num 0)) (Add (Var \"y\") (Num 0))))\n(run shrink 9)\n(extract e)"),
        limits);
    EXPECT_EQ(r.runs[0].stop_reason, EgraphStopReason::SearchLimit);
    EXPECT_EQ(r.iterations, 1u);
    EXPECT_EQ(r.outputs[0], "(Mul (Var \"x\") (Add (Var \"y\") (Num 0)))");
  }
  {
    // The caller's budget sees the work as it goes and abandons the run: a
    // never-ending run stops at the first unit past the work limit of 1000.
    Budget budget(1000);
    EXPECT_THROW(run_text(with_rules(kGrowing, "(let e (Sin (Var \"x\")))\n(run grow 1000000)"), {}, &budget),
                 LimitExceeded);
    EXPECT_EQ(budget.used(), 1001u);
    // Its poll stops one too, at the first poll after the signal.
    testing::StopAtPoll poll{0, 3};
    Budget polled(Budget::kUnlimited, testing::StopAtPoll::poll, &poll, 100);
    EXPECT_THROW(run_text(with_rules(kGrowing, "(let e (Sin (Var \"x\")))\n(run grow 1000000)"), {}, &polled),
                 Interrupted);
    EXPECT_EQ(poll.calls, 3);
    EXPECT_EQ(polled.used(), 300u);
  }
  {
    // A graph already over the node limit runs no iteration at all.
    EgraphLimits limits;
    limits.node_limit = 1;
    EgraphRunReport r = run_text(with_rules(kShrink, "(let e (Add (Var \"x\") (Num 0)))\n(run shrink 3)\n(extract e)"),
                                 limits);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.outputs[0], "(Add (Var \"x\") (Num 0))");
  }
}

// Each case is folded exactly when the primitive has an i64 result; an
// overflowing or undefined one does not fire, and the input is extracted.
TEST(EgraphRunner, CheckedPrimitivesDoNotFireOnOverflow) {
  struct Case {
    const char* input;
    const char* output;  // nullptr: unchanged
  };
  const std::vector<Case> cases = {
      {"(Add (Num 9223372036854775807) (Num -1))", "(Num 9223372036854775806)"},
      {"(Add (Num 9223372036854775807) (Num 1))", nullptr},
      {"(Add (Num -9223372036854775808) (Num -1))", nullptr},
      {"(Mul (Num -3037000499) (Num 3037000499))", "(Num -9223372030926249001)"},
      {"(Mul (Num 4294967296) (Num 4294967296))", nullptr},
      {"(Mul (Num -9223372036854775808) (Num -1))", nullptr},
      {"(Pow (Num 2) (Num 62))", "(Num 4611686018427387904)"},
      {"(Pow (Num 2) (Num 63))", nullptr},
      {"(Pow (Num -2) (Num 63))", "(Num -9223372036854775808)"},
      {"(Pow (Num 3) (Num 39))", "(Num 4052555153018976267)"},
      {"(Pow (Num 3) (Num 40))", nullptr},
      {"(Pow (Num 0) (Num 0))", "(Num 1)"},
      {"(Pow (Num -1) (Num 9223372036854775807))", "(Num -1)"},
      {"(Pow (Num 1) (Num 9223372036854775807))", "(Num 1)"},
      {"(Pow (Num 2) (Num -1))", nullptr},  // the condition (>= ?b 0) fails
      {"(Add (Mul (Num 3) (Num 4)) (Pow (Num 2) (Num 3)))", "(Num 20)"},
  };
  for (const Case& tc : cases) {
    EgraphRunReport r = run_text(with_rules(kConstFold, std::string("(let e ") + tc.input +
                                                            ")\n(run const-fold 10)\n(extract e)"));
    EXPECT_EQ(r.outputs.at(0), tc.output ? tc.output : tc.input) << tc.input;
  }
}

// A match whose second union overflows makes neither union: the actions of
// one match happen together or not at all.
TEST(EgraphRunner, OverflowingMatchMakesNoneOfItsUnions) {
  const char rules[] =
      "(ruleset r)\n"
      "(rule ((= e (Add (Num ?a) (Num ?b))))\n"
      "      ((union e (Sin (Num ?a))) (union e (Num (+ ?a ?b))))\n"
      "      :ruleset r)\n";
  EgraphRunReport over = run_text(with_rules(rules, "(let e (Add (Num 9223372036854775807) (Num 1)))\n"
                                                    "(run r 3)\n(extract e)"));
  EXPECT_EQ(over.outputs[0], "(Add (Num 9223372036854775807) (Num 1))");
  EgraphRunReport fits = run_text(with_rules(rules, "(let e (Add (Num 5) (Num 1)))\n(run r 3)\n(extract e)"));
  EXPECT_EQ(fits.outputs[0], "(Num 6)");
}

// Extraction picks a term with the fewest constructor applications; among
// equals it keeps the older one, so commuted forms do not replace the input.
TEST(EgraphRunner, ExtractionPicksTheSmallestTerm) {
  const char rules[] =
      "(ruleset r)\n"
      "(rewrite (Add ?x ?y) (Add ?y ?x) :ruleset r)\n"
      "(rewrite (Mul (Num 2) ?x) (Add ?x ?x) :ruleset r)\n"
      "(rewrite (Add ?x ?x) (Mul (Num 2) ?x) :ruleset r)\n"
      "(rewrite (Mul ?x (Add ?y ?z)) (Add (Mul ?x ?y) (Mul ?x ?z)) :ruleset r)\n"
      "(rewrite (Add (Mul ?x ?y) (Mul ?x ?z)) (Mul ?x (Add ?y ?z)) :ruleset r)\n";
  struct Case {
    const char* input;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"(Add (Var \"b\") (Var \"a\"))", "(Add (Var \"b\") (Var \"a\"))"},
      // 2·(s+s) with s = sin(x): the factored forms are the smallest.
      {"(Add (Mul (Var \"a\") (Var \"b\")) (Mul (Var \"a\") (Var \"c\")))",
       "(Mul (Var \"a\") (Add (Var \"b\") (Var \"c\")))"},
      {"(Add (Sin (Sin (Var \"x\"))) (Sin (Sin (Var \"x\"))))", "(Mul (Num 2) (Sin (Sin (Var \"x\"))))"},
  };
  for (const Case& tc : cases) {
    EgraphRunReport r = run_text(with_rules(rules, std::string("(let e ") + tc.input + ")\n(run r 6)\n(extract e)"));
    EXPECT_EQ(r.outputs.at(0), tc.output) << tc.input;
  }
}

// The extraction costs on a hand-built graph: with weights, a class costs its
// cheapest node, and a cycle through a class does not stop its cost.
TEST(EgraphRunner, CheapestTermsFollowTheWeights) {
  // Operators: 0 leaf(value), 1 f(class), 2 g(class, class).
  EGraph g({{false}, {true}, {true, true}});
  uint64_t v1[] = {1}, v2[] = {2};
  EGraph::Id a = g.add(0, v1), b = g.add(0, v2);
  uint64_t fa_args[] = {a};
  EGraph::Id fa = g.add(1, fa_args);
  uint64_t gab_args[] = {a, b};
  EGraph::Id gab = g.add(2, gab_args);
  g.merge(fa, gab);
  g.merge(fa, a);  // a = f(a): a cycle
  g.rebuild();
  uint64_t unit[] = {1, 1, 1};
  EgraphExtraction x = cheapest_terms(g, unit);
  EXPECT_EQ(x.cost[g.find(a)], 1u);
  EXPECT_EQ(x.best[g.find(a)], a);
  uint64_t heavy_leaf[] = {10, 1, 1};
  x = cheapest_terms(g, heavy_leaf);
  EXPECT_EQ(x.cost[g.find(a)], 10u);  // f(a) would cost 1 + cost(a): never less
  EXPECT_EQ(x.cost[g.find(b)], 10u);
}

// Lets share subterms: sixty doublings make an e-graph of sixty-odd nodes for
// a term of 2^61 applications. Printed whole it is refused (a run error,
// never an exhausted memory); once a rule shrinks it, it prints.
TEST(EgraphRunner, LetSharingKeepsTheGraphSmall) {
  std::string lets = "(let s0 (Var \"x\"))\n";
  for (int i = 1; i <= 60; ++i) {
    lets += "(let s" + std::to_string(i) + " (Add s" + std::to_string(i - 1) + " s" + std::to_string(i - 1) + "))\n";
  }
  const char rules[] = "(ruleset r)\n(rewrite (Add ?x ?x) (Mul (Num 2) ?x) :ruleset r)\n";
  try {
    run_text(with_rules(rules, lets + "(extract s60)"));
    ADD_FAILURE() << "a term of 2^61 applications was printed";
  } catch (const EgraphError& e) {
    EXPECT_EQ(e.kind(), EgraphError::Kind::Run);
    EXPECT_NE(std::string(e.what()).find("more than the limit of 1000000"), std::string::npos) << e.what();
  }
  EgraphRunReport r = run_text(with_rules(rules, lets + "(run r 100)\n(extract s60)"));
  // The innermost x + x and 2·x are of one size: the older form stays.
  std::string expected = "(Add (Var \"x\") (Var \"x\"))";
  for (int i = 1; i < 60; ++i) expected = "(Mul (Num 2) " + expected + ")";
  EXPECT_EQ(r.outputs[0], expected);
  EXPECT_LT(r.node_count, 200u);
  EXPECT_EQ(r.runs[0].iterations, 2u);  // every doubling rewritten at once, then nothing new
}

TEST(EgraphRunner, CommandsTakeEffectInOrder) {
  // A rule declared after a run does not take part in it.
  EgraphRunReport r = run_text(with_rules("(ruleset r)\n",
                                          "(let e (Add (Var \"x\") (Num 0)))\n(run r 5)\n(extract e)\n"
                                          "(rewrite (Add ?x (Num 0)) ?x :ruleset r)\n(extract e)\n(run r 5)\n"
                                          "(extract e)\n(extract (Mul (Num 1) (Num 2)))"));
  EXPECT_EQ(r.outputs, (std::vector<std::string>{"(Add (Var \"x\") (Num 0))", "(Add (Var \"x\") (Num 0))",
                                                 "(Var \"x\")", "(Mul (Num 1) (Num 2))"}));
  EXPECT_EQ(r.runs[0].iterations, 1u);
  // Nothing to run: no output, nothing stopped.
  EgraphRunReport empty = run_text("");
  EXPECT_TRUE(empty.outputs.empty());
  EXPECT_EQ(empty.stop_reason, EgraphStopReason::Saturated);
  EgraphRunReport zero = run_text(with_rules(kShrink, "(run shrink 0)"));
  EXPECT_EQ(zero.runs[0].stop_reason, EgraphStopReason::CountReached);
  EXPECT_EQ(zero.iterations, 0u);
}

TEST(EgraphRunner, RunErrorsNameTheCommand) {
  EgraphLimits small;
  small.term_size_limit = 2;
  struct Case {
    std::string text;
    EgraphLimits limits;
    const char* message;
  };
  const std::vector<Case> cases = {
      {with_rules("", "\n(let a (Num (+ 9223372036854775807 1)))"), {}, "line 4: a primitive in the term"},
      {with_rules("", "(extract (Num (^ 2 -1)))"), {}, "a primitive in the term has no i64 result"},
      {with_rules("", "(extract (Sin (Sin (Num 1))))"), small, "has 3 constructor applications, more than"},
  };
  for (const Case& tc : cases) {
    try {
      run_text(tc.text, tc.limits);
      ADD_FAILURE() << tc.message;
    } catch (const EgraphError& e) {
      EXPECT_EQ(e.kind(), EgraphError::Kind::Run);
      EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what();
    }
  }
}

// Rules that equate two different literals (here x·x^-1 = 1 and x·0 = 0 on
// x = 0) are reported, so a caller can tell that its rules proved 0 = 1.
TEST(EgraphRunner, ReportsClassesThatHoldTwoLeaves) {
  const std::string rules =
      "(ruleset r)\n"
      "(rewrite (Mul ?x (Pow ?x (Num -1))) (Num 1) :ruleset r)\n"
      "(rewrite (Mul (Num 0) ?x) (Num 0) :ruleset r)\n";
  EgraphRunReport bad = run_text(with_rules(rules, "(let e (Mul (Num 0) (Pow (Num 0) (Num -1))))\n(run r 5)\n(extract e)"));
  EXPECT_EQ(bad.merged_leaf_classes, 1u);
  EgraphRunReport good = run_text(with_rules(rules, "(let e (Mul (Var \"x\") (Pow (Var \"x\") (Num -1))))\n"
                                                     "(let f (Mul (Num 0) (Var \"y\")))\n(run r 5)\n(extract e)"));
  EXPECT_EQ(good.outputs[0], "(Num 1)");
  EXPECT_EQ(good.merged_leaf_classes, 0u);
}

// The simplifier's programs, in each schedule, do what their rules say.
TEST(EgraphRunner, SimplifierProgramsSimplify) {
  struct Case {
    const char* input;
    const char* output;
    bool trig = true;
    bool logexp = true;
  };
  const std::vector<Case> cases = {
      {"(Add (Var \"x\") (Num 0))", "(Var \"x\")"},
      {"(Add (Pow (Sin (Var \"x\")) (Num 2)) (Pow (Cos (Var \"x\")) (Num 2)))", "(Num 1)"},
      {"(Add (Pow (Sin (Var \"x\")) (Num 2)) (Pow (Cos (Var \"x\")) (Num 2)))",
       "(Add (Pow (Sin (Var \"x\")) (Num 2)) (Pow (Cos (Var \"x\")) (Num 2)))", false, true},
      {"(Add (Mul (Cos (Var \"t\")) (Cos (Var \"t\"))) (Mul (Sin (Var \"t\")) (Sin (Var \"t\"))))", "(Num 1)"},
      {"(Exp (Log (Var \"y\")))", "(Var \"y\")"},
      {"(Log (Exp (Var \"y\")))", "(Log (Exp (Var \"y\")))", true, false},
      {"(Mul (Num -1) (Mul (Num -1) (Var \"z\")))", "(Var \"z\")"},
      {"(Add (Mul (Num 2) (Num 3)) (Pow (Num 2) (Num 10)))", "(Num 1030)"},
      {"(Mul (Var \"x\") (Pow (Var \"x\") (Num -1)))", "(Num 1)"},
      {"(Pow (Var \"x\") (Num 0))", "(Num 1)"},
      {"(Add (Var \"x\") (Mul (Num -1) (Var \"x\")))", "(Num 0)"},
      {"(Sqrt (Num 4))", "(Sqrt (Num 4))"},
      // The shrink rules fire on what constant folding left.
      {"(Mul (Var \"x\") (Add (Num 2) (Num -1)))", "(Var \"x\")"},
  };
  for (bool disjoint : {true, false}) {
    for (const Case& tc : cases) {
      SimplifierSchedule c;
      c.disjoint_schedule = disjoint;
      c.include_trig_rules = tc.trig;
      c.include_log_exp_rules = tc.logexp;
      EgraphRunReport r = run_text(simplifier_program(tc.input, c));
      ASSERT_EQ(r.outputs.size(), 1u);
      EXPECT_EQ(r.outputs[0], tc.output) << tc.input << (disjoint ? " (disjoint)" : " (plain)");
    }
  }
  // An iteration limit of 0 leaves the input as it is.
  SimplifierSchedule none;
  none.iter_limit = 0;
  EgraphRunReport r = run_text(simplifier_program("(Add (Var \"x\") (Num 0))", none));
  EXPECT_EQ(r.outputs[0], "(Add (Var \"x\") (Num 0))");
  EXPECT_EQ(r.iterations, 0u);
}

}  // namespace
}  // namespace quorvane
