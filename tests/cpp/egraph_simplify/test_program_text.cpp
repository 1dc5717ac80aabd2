// The program text: every configuration against the engine's own copy of the
// fixed program (written independently, line for line), and the lines whose
// presence depends on a flag.
#include <gtest/gtest.h>

#include "core/egraph/program.hpp"
#include "core/egraph/runner.hpp"
#include "core/egraph_simplify/program_text.hpp"
#include "tests/cpp/egraph/simplifier_program.hpp"

namespace quorvane {
namespace {

constexpr char kTerm[] = "(Add (Var \"v0\") (Num 0))";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  out.push_back(text.substr(start));
  return out;
}

TEST(EgraphProgramText, EveryFlagCombinationMatchesTheReferenceAndRuns) {
  for (int mask = 0; mask < 16; ++mask) {
    EgraphConfig c;
    c.include_trig_rules = (mask & 1) != 0;
    c.include_log_exp_rules = (mask & 2) != 0;
    c.disjoint_schedule = (mask & 4) != 0;
    if ((mask & 8) != 0) c.iter_limit = 40;
    c.shrink_iters = 7;
    c.explore_iters = 2;
    c.const_fold_iters = 4;
    testing::SimplifierSchedule s{c.shrink_iters, c.explore_iters, c.const_fold_iters, c.iter_limit,
                                  c.include_trig_rules, c.include_log_exp_rules, c.disjoint_schedule};
    const std::string text = egraph_program_text(c, kTerm);
    EXPECT_EQ(text, testing::simplifier_program(kTerm, s)) << "mask " << mask;
    EgraphRunReport r = run_egraph_program(parse_egraph_program(text));
    ASSERT_FALSE(r.outputs.empty());
    EXPECT_EQ(r.outputs.back(), "(Var \"v0\")") << "mask " << mask;
  }
}

TEST(EgraphProgramText, FlagDependentLines) {
  EgraphConfig c;
  auto lines = lines_of(egraph_program_text(c, kTerm));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "(datatype Expr");
  c.iter_limit = 12;
  lines = lines_of(egraph_program_text(c, kTerm));
  EXPECT_EQ(lines[1], "(set-option iteration_limit 12)");

  // Disjoint, trig off: the rule set is declared, followed by two empty lines, and never run.
  c = EgraphConfig{};
  c.include_trig_rules = false;
  std::string text = egraph_program_text(c, kTerm);
  EXPECT_NE(text.find("(ruleset explore-trig)\n\n\n(ruleset explore-log)"), std::string::npos);
  EXPECT_EQ(text.find("(run explore-trig"), std::string::npos);
  EXPECT_NE(text.find("(run explore-log 3)\n(run explore-mul 3)\n"), std::string::npos);

  // Plain, both identity groups off: only the double negation, and the run is still written.
  c = EgraphConfig{};
  c.disjoint_schedule = false;
  c.include_trig_rules = c.include_log_exp_rules = false;
  text = egraph_program_text(c, kTerm);
  EXPECT_NE(text.find("(ruleset explore)\n\n\n(rewrite (Mul (Num -1) (Mul (Num -1) ?x)) ?x :ruleset explore)\n"),
            std::string::npos);
  EXPECT_NE(text.find("(run explore 3)\n"), std::string::npos);
}

TEST(EgraphProgramText, BindingsStandBeforeTheExpression) {
  const std::string text = egraph_program_text(EgraphConfig{}, "(Add __s0 __s0)", "(let __s0 (Sin (Var \"v0\")))\n");
  EXPECT_NE(text.find("(let __s0 (Sin (Var \"v0\")))\n(let __expr (Add __s0 __s0))\n"), std::string::npos);
  EgraphRunReport r = run_egraph_program(parse_egraph_program(text));
  EXPECT_EQ(r.outputs.back(), "(Add (Sin (Var \"v0\")) (Sin (Var \"v0\")))");
}

}  // namespace
}  // namespace quorvane
