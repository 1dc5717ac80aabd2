/*
 * Assembles the engine's program front to back in one string: an optional iteration limit, the
 * datatype, the rules, the expression, the runs and the extraction. One configuration flag picks
 * both the rule writer and the schedule writer, and the two must agree, because a run names a rule
 * set that the matching writer has declared. The pieces are fixed fragments joined to rule set
 * names, so their trailing spaces and missing parentheses are part of how they fit together.
 */
#include "core/egraph_simplify/program_text.hpp"

#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

enum class ShrinkGroup { Add, Mul, Pow };

// The group follows the outermost operator of the left side: ?x + (-1)·?x belongs to Add although
// it contains a Mul. The disjoint layout selects by group, while the plain layout writes the whole
// table and ignores it.
struct ShrinkRewrite {
  const char* lhs;
  const char* rhs;
  ShrinkGroup group;
};

// Identity, absorption and cancellation, in their fixed order.
constexpr ShrinkRewrite kShrink[] = {
    {"(Add ?x (Num 0))", "?x", ShrinkGroup::Add},
    {"(Add (Num 0) ?x)", "?x", ShrinkGroup::Add},
    {"(Mul ?x (Num 1))", "?x", ShrinkGroup::Mul},
    {"(Mul (Num 1) ?x)", "?x", ShrinkGroup::Mul},
    {"(Mul ?x (Num 0))", "(Num 0)", ShrinkGroup::Mul},
    {"(Mul (Num 0) ?x)", "(Num 0)", ShrinkGroup::Mul},
    {"(Pow ?x (Num 1))", "?x", ShrinkGroup::Pow},
    {"(Pow ?x (Num 0))", "(Num 1)", ShrinkGroup::Pow},
    {"(Add ?x (Mul (Num -1) ?x))", "(Num 0)", ShrinkGroup::Add},
    {"(Add (Mul (Num -1) ?x) ?x)", "(Num 0)", ShrinkGroup::Add},
    {"(Mul ?x (Pow ?x (Num -1)))", "(Num 1)", ShrinkGroup::Mul},
    {"(Mul (Pow ?x (Num -1)) ?x)", "(Num 1)", ShrinkGroup::Mul},
};

// Each entry stops after ":ruleset " so that rewrite_lines can append the rule set name and the
// closing parenthesis; the same text then serves both layouts. Both operand orders are listed, as
// are the product and the power form of a square.
constexpr const char* kTrig[] = {
    "(rewrite (Add (Mul (Sin ?x) (Sin ?x)) (Mul (Cos ?x) (Cos ?x))) (Num 1) :ruleset ",
    "(rewrite (Add (Mul (Cos ?x) (Cos ?x)) (Mul (Sin ?x) (Sin ?x))) (Num 1) :ruleset ",
    "(rewrite (Add (Pow (Sin ?x) (Num 2)) (Pow (Cos ?x) (Num 2))) (Num 1) :ruleset ",
    "(rewrite (Add (Pow (Cos ?x) (Num 2)) (Pow (Sin ?x) (Num 2))) (Num 1) :ruleset ",
};
constexpr const char* kExpOfLog[] = {
    "(rewrite (Exp (Log ?x)) ?x :ruleset ",
};
// Kept apart from kExpOfLog because this direction needs the caller's answer for the expression as
// well as the configuration flag.
constexpr const char* kLogOfExp[] = {
    "(rewrite (Log (Exp ?x)) ?x :ruleset ",
};


// The Expr datatype: numbers, leaves, the arithmetic constructors, and one
// unary constructor per built-in whose row names one (egraph_name), in
// table order.
const std::string& datatype_text() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::string text = [] {
    std::string t =
        "(datatype Expr\n"
        "  (Num i64)\n"
        "  (Var String)\n"
        "  (Add Expr Expr)\n"
        "  (Mul Expr Expr)\n"
        "  (Pow Expr Expr)";
    // Sin, Cos, Exp and Log, which the rules above use, enter the datatype only through these
    // rows.
    for (const PrimitiveRow& row : builtin_rows()) {
      if (row.egraph_name != nullptr) t += std::string("\n  (") + row.egraph_name + " Expr)";
    }
    return t + ")\n";
  }();
  return text;
}

// In each rule `e` stands for the class of the matched term, so (Add (Num 2) (Num 3)) is joined
// with (Num 5) and not replaced. The condition ?b >= 0 keeps a power such as 2^-1 unfolded, since
// it has no integer value.
constexpr const char kConstFold[] =
    "(ruleset const-fold)\n"
    "(rule ((= e (Add (Num ?a) (Num ?b))))\n"
    "      ((union e (Num (+ ?a ?b))))\n"
    "      :ruleset const-fold)\n"
    "(rule ((= e (Mul (Num ?a) (Num ?b))))\n"
    "      ((union e (Num (* ?a ?b))))\n"
    "      :ruleset const-fold)\n"
    "(rule ((= e (Pow (Num ?a) (Num ?b))) (>= ?b 0))\n"
    "      ((union e (Num (^ ?a ?b))))\n"
    "      :ruleset const-fold)\n";

// Open-ended like the tables above: the rule writers append the rule set name, the parenthesis and
// the newline.
constexpr const char kDoubleNegation[] = "(rewrite (Mul (Num -1) (Mul (Num -1) ?x)) ?x :ruleset ";

// "; ── {title} " and `width` box-drawing lines (U+2500).
std::string section_comment(const char* title, int width) {
  // The s-expression reader takes non-ASCII bytes only in a comment or string, so the leading ";"
  // and the final newline must both stay.
  std::string s = "; \u2500\u2500 ";
  s += title;
  s += ' ';
  for (int i = 0; i < width; ++i) s += "\u2500";
  return s + "\n";
}

// Lines joined by newlines, the last without one; empty when the group is off.
template <size_t N>
std::string rewrite_lines(const char* const (&lines)[N], bool enabled, const char* ruleset) {
  std::string s;
  if (!enabled) return s;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) s += '\n';
    s += lines[i];
    s += ruleset;
    s += ')';
  }
  return s;
}

// The log/exp group: exp(log x) = x always, log(exp x) = x where it holds.
std::string log_exp_lines(const EgraphConfig& c, bool log_of_exp_holds, const char* ruleset) {
  std::string s = rewrite_lines(kExpOfLog, c.include_log_exp_rules, ruleset);
  // The newline is added here because rewrite_lines leaves its last line open; the callers end the
  // group.
  if (c.include_log_exp_rules && log_of_exp_holds) s += "\n" + rewrite_lines(kLogOfExp, true, ruleset);
  return s;
}

void append_shrink(std::string& p, const ShrinkRewrite& r, const char* ruleset) {
  p += "(rewrite ";
  p += r.lhs;
  p += ' ';
  p += r.rhs;
  p += " :ruleset ";
  p += ruleset;
  p += ")\n";
}

// A count of 0 is written like any other, giving for example "(run shrink 0)".
void append_run(std::string& p, const char* ruleset, uint64_t count) {
  p += "(run ";
  p += ruleset;
  p += ' ';
  p += std::to_string(count);
  p += ")\n";
}

// Puts everything into two rule sets. The double negation rule is written whatever the flags say,
// so "explore" is never empty.
void plain_rules(std::string& p, const EgraphConfig& c, bool log_of_exp_holds) {
  p += '\n';
  p += section_comment("shrink ruleset: identity / absorption / cancellation", 21);
  p += "(ruleset shrink)\n";
  for (const ShrinkRewrite& r : kShrink) append_shrink(p, r, "shrink");
  p += '\n';
  p += section_comment("explore ruleset: trig and log/exp identities (default: both enabled)", 6);
  p += "(ruleset explore)\n";
  p += rewrite_lines(kTrig, c.include_trig_rules, "explore") + "\n";
  p += log_exp_lines(c, log_of_exp_holds, "explore") + "\n";
  p += std::string(kDoubleNegation) + "explore)\n";
}

// Spreads the same rules over six rule sets, whose names must match those in disjoint_schedule
// letter for letter.
void disjoint_rules(std::string& p, const EgraphConfig& c, bool log_of_exp_holds) {
  static const struct {
    ShrinkGroup group;
    const char* ruleset;
  } kGroups[] = {{ShrinkGroup::Add, "shrink-add"}, {ShrinkGroup::Mul, "shrink-mul"}, {ShrinkGroup::Pow, "shrink-pow"}};
  p += '\n';
  p += section_comment("match-disjoint shrink groups (distinct LHS root symbols)", 16);
  for (const auto& g : kGroups) {
    if (g.group != ShrinkGroup::Add) p += '\n';
    p += std::string("(ruleset ") + g.ruleset + ")\n";
    for (const ShrinkRewrite& r : kShrink) {
      if (r.group == g.group) append_shrink(p, r, g.ruleset);
    }
  }
  // A disabled group still gets its rule set declared, with a blank line in place of its rules.
  p += "\n(ruleset explore-trig)\n" + rewrite_lines(kTrig, c.include_trig_rules, "explore-trig") + "\n";
  p += "\n(ruleset explore-log)\n" + log_exp_lines(c, log_of_exp_holds, "explore-log") + "\n";
  p += "\n(ruleset explore-mul)\n" + std::string(kDoubleNegation) + "explore-mul)\n";
}

// Shrinking and folding come again after exploring, so that terms the explore rules expose, such
// as a new (Num 1) factor, can still be reduced. "explore" runs with both flags off too, for the
// double negation rule.
void plain_schedule(std::string& p, const EgraphConfig& c) {
  append_run(p, "shrink", c.shrink_iters);
  append_run(p, "const-fold", c.const_fold_iters);
  append_run(p, "explore", c.explore_iters);
  append_run(p, "shrink", c.shrink_iters);
  append_run(p, "const-fold", c.const_fold_iters);
}

void disjoint_schedule(std::string& p, const EgraphConfig& c) {
  // One phase, used before and after exploring; with the default counts it writes 5, 5, 5 and 3.
  auto shrink_and_fold = [&] {
    append_run(p, "shrink-add", c.shrink_iters);
    append_run(p, "shrink-mul", c.shrink_iters);
    append_run(p, "shrink-pow", c.shrink_iters);
    append_run(p, "const-fold", c.const_fold_iters);
  };
  shrink_and_fold();
  // Skips the run of a rule set that was declared without rules; explore-mul has no flag because
  // its one rule is always there.
  if (c.include_trig_rules) append_run(p, "explore-trig", c.explore_iters);
  if (c.include_log_exp_rules) append_run(p, "explore-log", c.explore_iters);
  append_run(p, "explore-mul", c.explore_iters);
  shrink_and_fold();
}

}  // namespace

std::string egraph_program_text(const EgraphConfig& config, std::string_view term, std::string_view bindings,
                                bool log_of_exp_holds) {
  std::string p = "\n";
  if (config.iter_limit) p += "(set-option iteration_limit " + std::to_string(*config.iter_limit) + ")\n";
  p += datatype_text();
  if (config.disjoint_schedule) {
    disjoint_rules(p, config, log_of_exp_holds);
  } else {
    plain_rules(p, config, log_of_exp_holds);
  }
  p += '\n';
  p += section_comment("constant folding", 58);
  p += kConstFold;
  p += '\n';
  p += section_comment("phased schedule", 59);
  // The bindings must precede the let that refers to them, and both must precede the runs, which
  // work on the terms already in the graph.
  p += bindings;
  p += "(let __expr ";
  p += term;
  p += ")\n";
  if (config.disjoint_schedule) {
    disjoint_schedule(p, config);
  } else {
    plain_schedule(p, config);
  }
  // Comes after the last run so that it draws on every equality found, and must repeat the name
  // bound by the let above.
  p += "(extract __expr)\n";
  p += '\n';
  return p;
}

}  // namespace quorvane
